// OnlineImageCache: the file cache of downloaded pictures shared by TouchableNode and
// OnlineImageSprite, and the download request they send.
//
// Cache file of a URL: <writable dir>/online_images/<SHA-256 of the URL text, 64 hex>.png.
// The name comes from a hash rather than from the URL's own characters so that no URL can name
// a file outside the folder, be longer than a file name may be, or land on the file of another
// URL or on the settings store beside it.
// Only pictures that decode as PNG are kept; a file is written atomically, so a reader never
// sees half a picture. Nothing deletes or refreshes a cache file once written.
// Main thread only (the network thread only moves the bytes).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

class OnlineImageCache {
 public:
  OnlineImageCache() = delete;

  using ResponseHandler = std::function<void(engine::HttpClient*, engine::HttpResponse*)>;

  // The folder of the cache files, under the writable directory; ends with "/".
  static std::string getCacheFolder();
  static std::string getImagePath(const std::string& url);
  static bool isExist(const std::string& url);

  // Keeps `data` as the picture of `url` when it is a PNG; returns the file's path, or "" with
  // one log line when it is not a PNG or cannot be written.
  static std::string saveImage(const std::string& url, const std::vector<char>& data);

  // Sends a GET for `url`; `handler` runs on the main thread with the response.
  static void download(const std::string& url, ResponseHandler handler);

  // The URL without its query and cut to a readable length, for log lines (a query may carry
  // a signature that has no place in a log).
  static std::string describeUrl(const std::string& url);

  // Lower-case hex of the SHA-256 digest of `text`.
  static std::string sha256Hex(const std::string& text);
};
