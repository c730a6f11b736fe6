// The threaded HTTP client's string helpers, status table and response-header parser, as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/net/HttpClient.h"

namespace {

using Network::Http::HttpClient;
using Network::Http::HttpMethod;

// The texts are compared character for character, so any change to a spelling in the status table
// breaks this test. The last four rows show that a code without an entry, zero and negatives
// included, gives an empty string.
TEST(HttpHelpers, StatusLinesKeepTheTablesOwnSpellings) {
  const std::pair<int, const char*> cases[] = {
      {100, "HTTP/1.1 100 Continue"},
      {200, "HTTP/1.1 200 OK"},
      {206, "HTTP/1.1 206 Partial Content"},
      {307, "HTTP/1.1 307 Temporary Redirect"},
      {404, "HTTP/1.1 404 Not Found"},
      {407, "HTTP/1.1 407 Proxy Authenication Required"},
      {416, "HTTP/1.1 416 Rrange Not Satisfiable"},
      {418, "HTTP/1.1 418 I'm a teapot"},
      {426, "HTTP/1.1 426 Upgrade Required"},
      {504, "HTTP/1.1 504 Gate Timeout"},
      {505, "HTTP/1.1 505 HTTP Version Not Supported"},
      {306, ""},
      {419, ""},
      {0, ""},
      {-200, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpClient::checkHttpStatus(c.first), c.second) << c.first;
}

TEST(HttpHelpers, StatusTableKnowsExactlyTheFortyTwoCodes) {
  std::vector<int> known;
  // The scan runs upwards, so known is already in ascending order when it is compared with
  // expected.
  for (int code = 0; code < 1000; ++code) {
    const std::string line = HttpClient::checkHttpStatus(code);
    if (line.empty()) continue;
    known.push_back(code);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The trailing space requires the code to end there.
    EXPECT_EQ(line.rfind("HTTP/1.1 " + std::to_string(code) + " ", 0), 0u) << line;
  }
  std::vector<int> expected = {100, 101, 300, 301, 302, 303, 304, 305, 307, 426};
  for (int code = 200; code <= 206; ++code) expected.push_back(code);
  for (int code = 400; code <= 418; ++code) expected.push_back(code);
  for (int code = 500; code <= 505; ++code) expected.push_back(code);
  // Vector equality depends on order, and 426 was added ahead of the 200s, so expected has to be
  // sorted first.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(known, expected);
}

TEST(HttpHelpers, MethodTextsAndNoTextOutsideTheSix) {
  const std::pair<int, const char*> cases[] = {
      {1, "DELETE"}, {2, "PUT"}, {3, "POST"}, {4, "PATCH"}, {5, "GET"}, {6, "HEADERS"}, {0, ""}, {7, ""},
  };
  // The cast lets 0 and 7 through as values with no text, and ties each name to its number:
  // renumbering the enumerators breaks this.
  for (const auto& c : cases)
    EXPECT_EQ(HttpClient::methodToString(static_cast<HttpMethod>(c.first)), c.second) << c.first;
}

// A trailing separator ends the last piece without starting an empty one, so "a:" gives one piece
// and ":" a single empty one, while leading and doubled separators do leave empty pieces.
TEST(HttpHelpers, SplitStringReadsPiecesAsALineReaderWould) {
  struct Case {
    std::string text;
    char separator;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a::b", ':', {"a", "", "b"}},
      {"a:", ':', {"a"}},
      {"", ':', {}},
      {":", ':', {""}},
      {":a", ':', {"", "a"}},
      {"no separator", ':', {"no separator"}},
      {"l1\nl2\n\nl4", '\n', {"l1", "l2", "", "l4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(HttpClient::splitString(c.text, c.separator), c.pieces) << c.text;
}

TEST(HttpHelpers, CleanupStringTrimsAndDropsEveryLineBreak) {
  const std::pair<std::string, std::string> cases[] = {
      {"  x\r\n", "x"}, {"a\nb", "ab"}, {"\t a\r b \n", "a b"}, {"", ""}, {" \r\n\t ", ""}, {"x\ry", "xy"},
  };
  for (const auto& c : cases) {
    // cleanupString edits its argument in place, so the constant case is copied first.
    std::string text = c.first;
    HttpClient::cleanupString(text);
    EXPECT_EQ(text, c.second) << '"' << c.first << '"';
  }
}

// The map sorts its keys, so b comes out second although it is listed first. Keys and values are
// both percent-encoded byte by byte, with a space as %20.
TEST(HttpHelpers, MapToStringEncodesEntriesInKeyOrder) {
  struct Case {
    std::map<std::string, std::string> map;
    std::string text;
  };
  const Case cases[] = {
      {{{"b", "2 3"}, {"a", "1"}}, "a=1&b=2%203"},
      {{}, ""},
      {{{"k&=", "v/?"}}, "k%26%3D=v%2F%3F"},
      {{{"", ""}}, "="},
      {{{"name", "中"}}, "name=%E4%B8%AD"},
  };
  for (const Case& c : cases) EXPECT_EQ(HttpClient::mapToString(c.map), c.text);

  std::string text = "a b&c\r\n";
  // Line breaks are escaped here, not dropped as cleanupString does.
  HttpClient::makeStringSafe(text);
  EXPECT_EQ(text, "a%20b%26c%0D%0A");
}

// Date and Location are left out because their values contain further colons. A repeated name
// keeps its last value, and names differing in case stay separate. "Empty:" survives because a
// carriage return follows its colon, whereas "Bare:" ends the text and is dropped.
TEST(HttpHelpers, HeaderParserKeepsOnlyLinesWithOneColon) {
  struct Case {
    std::string raw;
    std::unordered_map<std::string, std::string> headers;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type:  text/html \r\nDate: Mon, 01 Jan 2024 10:20:30 GMT\r\n\r\n",
       {{"Content-Type", "text/html"}}},
      {"X-A: 1\r\nX-A: 2\r\nx-a: 3\r\n", {{"X-A", "2"}, {"x-a", "3"}}},
      {"Location: http://h/p\r\nEmpty:\r\nBlank: \r\nBare:", {{"Empty", ""}, {"Blank", ""}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HttpClient::parseHeaders(c.raw), c.headers) << c.raw;
}

TEST(HttpHelpers, DefaultRequestIsEmptyWithNoMethod) {
  const Network::Http::HttpRequest request;
  EXPECT_TRUE(request.label.empty() && request.url.empty() && request.data.empty() && request.filePath.empty());
  // Method 0 has no text in methodToString.
  EXPECT_EQ(request.method, 0);
  EXPECT_EQ(request.outputKind, 0);
  EXPECT_TRUE(request.headers.empty());
  EXPECT_FALSE(request.callback);
}

}  // namespace
