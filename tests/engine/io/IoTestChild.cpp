// Child process for the io tests.
//   io_test_child settings DIR FIRST_ROUND
//     Rewrites the keys k0..k9 of the settings store in DIR round after round, starting at
//     round FIRST_ROUND, and prints each round number once all its writes have returned.
//     Runs until killed.
//   io_test_child http-exit URL
//     Sends a GET to URL (a server that never answers), prints "sent" once the request is on
//     its way, and returns from main with the transfer still in flight.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/Stage.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/HttpRequest.h"
#include "engine/io/Settings.h"
#include "tests/engine/io/SettingsValues.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "settings") == 0) {
    engine::FileUtils::getInstance()->setWritablePath(argv[2]);
    engine::Settings* settings = engine::Settings::getInstance();
    for (long round = std::atol(argv[3]);; ++round) {
      for (int key = 0; key < vktest::kSettingsKeys; ++key) {
        if (!settings->setStringForKey(vktest::settingsKey(key), vktest::settingsValue(round, key))) return 2;
      }
      std::printf("%ld\n", round);
      std::fflush(stdout);
    }
  }
  if (argc == 3 && std::strcmp(argv[1], "http-exit") == 0) {
    auto* request = new engine::HttpRequest;
    request->setUrl(argv[2]);
    request->setRequestType(engine::HttpRequest::Type::GET);
    engine::HttpClient::getInstance()->send(request);
    request->release();
    engine::Stage::getInstance()->step(0.f);
    std::printf("sent\n");
    std::fflush(stdout);
    return 0;
  }
  std::fprintf(stderr, "usage: io_test_child settings DIR FIRST_ROUND | http-exit URL\n");
  return 64;
}
