package org.vk.test;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.stream.Stream;

/**
 * A fresh writable folder for one test run, removed with everything in it when the JVM exits:
 * the game keeps its decoded sheets there (tens of megabytes a run), so folders left behind fill
 * the disk run after run.
 */
final class ScratchFolder {
    private ScratchFolder() {}

    static Path create(String prefix) throws IOException {
        Path folder = Files.createTempDirectory(prefix);
        Runtime.getRuntime().addShutdownHook(new Thread(() -> delete(folder)));
        return folder;
    }

    private static void delete(Path folder) {
        try (Stream<Path> paths = Files.walk(folder)) {
            paths.sorted(Comparator.reverseOrder()).forEach(path -> {
                try {
                    Files.deleteIfExists(path);
                } catch (IOException ignored) {
                    // Removed by whatever else is tidying up, or not ours to remove.
                }
            });
        } catch (IOException ignored) {
            // Nothing left to remove.
        }
    }
}
