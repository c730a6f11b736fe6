// OnlineImageCache: the file cache of downloaded pictures shared by TouchableNode and
// OnlineImageSprite, the download request they send and what they do with its reply.
//
// Cache file of a URL: <writable dir>/online_images/<SHA-256 of the URL text, 64 hex>.png.
// The name comes from a hash rather than from the URL's own characters so that no URL can name
// a file outside the folder, be longer than a file name may be, or land on the file of another
// URL or on the settings store beside it.
// The file holds the bytes as they were received, in any format the texture cache decodes
// (PNG, JPEG, WebP; told by content, so the name keeps its ".png" whatever the format, and
// files written before stay valid). Only bytes that decode are kept; a file is written atomically, so a reader never
// sees half a picture. Nothing deletes or refreshes a cache file once written.
// Main thread only (the network thread only moves the bytes).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"

namespace engine {
class HttpClient;
class HttpResponse;
class Sprite;
}  // namespace engine

class OnlineImageCache {
 public:
  OnlineImageCache() = delete;

  using ResponseHandler = std::function<void(engine::HttpClient*, engine::HttpResponse*)>;

  // The folder of the cache files, under the writable directory; ends with "/".
  static std::string getCacheFolder();
  static std::string getImagePath(const std::string& url);
  static bool isExist(const std::string& url);

  // Keeps `data` as the picture of `url` when it decodes as a picture; returns the file's path,
  // or "" with one log line when it does not decode or cannot be written.
  static std::string saveImage(const std::string& url, const std::vector<char>& data);

  // Sends a GET for `url`; `handler` runs on the main thread with the response.
  static void download(const std::string& url, ResponseHandler handler);

  // Sends a GET for `url` whose reply goes to `node->onDownloadCompleted(client, response)`.
  // The request holds the node until its reply has been handled (the HTTP client drops the
  // request, and with it the hold, on the main thread), so a picture taken off the scene still
  // gets its texture and its cache file. Call it only on a node that is fully made: one whose
  // creation then fails would be deleted under the hold.
  template <class NodeT>
  static void downloadFor(NodeT* node, const std::string& url) {
    engine::RefPtr<NodeT> held(node);
    download(url, [held](engine::HttpClient* client, engine::HttpResponse* response) {
      held->onDownloadCompleted(client, response);
    });
  }

  // The end of a download of `url` for `sprite`: a failed request is logged and changes
  // nothing; a picture is kept in the cache and becomes the sprite's texture.
  static void showDownloaded(engine::Sprite* sprite, const std::string& url, engine::HttpResponse* response);

  // The URL without its query and cut to a readable length, for log lines (a query may carry
  // a signature that has no place in a log).
  static std::string describeUrl(const std::string& url);

  // Lower-case hex of the SHA-256 digest of `text` ("" when it cannot be computed).
  static std::string sha256Hex(const std::string& text);
};
