// vk-play's command line and session-script parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/desktop/DesktopHost.h"
#include "hosts/desktop/PlayOptions.h"
#include "hosts/desktop/ScriptRunner.h"

using vkplay::PlayOptions;
using vkplay::ScriptLine;
using vkplay::ScriptRunner;

// Checks the text handling that needs no stage: the option parser, the script parser and the
// masking of tokens in printed addresses. Both parsers return false on bad input and explain it in
// an error string; on good input they fill the object passed to them. Bad input is kept in tables,
// so a new rule usually means one more row. Option errors are matched by a part of their text,
// script errors by the whole text, because the line number in front is part of what is promised.
TEST(PlayOptionsTest, AcceptsEveryFlagAndStripsTrailingSlashes) {
  PlayOptions o;
  std::string error;
  ASSERT_TRUE(vkplay::parsePlayOptions({"--headless", "--backend", "http://127.0.0.1:9/", "--data", "/tmp/d",
                                        "--size", "828x1472", "--script", "s.vks", "--out", "o",
                                        "--dump-scene", "d.json", "--phone", "1", "--password", "p",
                                        "--open-links", "--assets", "a", "--hud", "host", "--http-timeout", "2",
                                        "--renderer", "gl", "--shots-also-with", "cairo"},
                                       o, error))
      << error;
  EXPECT_FALSE(o.gameHud);
  EXPECT_TRUE(o.headless);
  EXPECT_TRUE(o.openLinks);
  // The slash given at the end is gone, so a path that begins with "/" can be appended without
  // doubling it.
  EXPECT_EQ(o.backendUrl, "http://127.0.0.1:9");
  EXPECT_EQ(o.width, 828);
  EXPECT_EQ(o.height, 1472);
  EXPECT_EQ(o.phone, "1");
  EXPECT_EQ(o.assetsDir, "a");
  EXPECT_EQ(o.httpTimeoutSeconds, 2);
  EXPECT_EQ(o.renderer, engine::RendererKind::GL);
  // One flag sets two fields: whether a second set of shots is wanted, and which renderer makes
  // it.
  EXPECT_TRUE(o.secondShots);
  EXPECT_EQ(o.secondRenderer, engine::RendererKind::CAIRO);

  PlayOptions defaults;
  ASSERT_TRUE(vkplay::parsePlayOptions({}, defaults, error));
  EXPECT_TRUE(defaults.gameHud);
  // Zero stands for no timeout given. The command line accepts 1..600 only, so it cannot be
  // mistaken for a value the user chose.
  EXPECT_EQ(defaults.httpTimeoutSeconds, 0);
  EXPECT_EQ(defaults.renderer, engine::RendererKind::CAIRO);
  EXPECT_FALSE(defaults.secondShots);
}

TEST(PlayOptionsTest, RefusesBadCommandLinesWithAClearMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The sizes cover a missing half, a zero, a number that is too large and a negative one. The
  // timeouts sit just outside both ends of 1..600, with a fraction as the third way to fail.
  const Case cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--backend"}, "--backend needs a value"},
      {{"--size", "414"}, "--size must be WxH"},
      {{"--size", "0x736"}, "--size must be WxH"},
      {{"--size", "414x99999"}, "--size must be WxH"},
      {{"--size", "-4x7"}, "--size must be WxH"},
      {{"--phone", "1"}, "--phone and --password go together"},
      {{"--data", ""}, "--data needs a non-empty value"},
      {{"--hud", "phone"}, "--hud must be game or host"},
      {{"--renderer", "vulkan"}, "--renderer must be cairo or gl"},
      {{"--shots-also-with", "gles"}, "--shots-also-with must be cairo or gl"},
      {{"--http-timeout", "0"}, "--http-timeout must be whole seconds, 1..600"},
      {{"--http-timeout", "601"}, "--http-timeout must be whole seconds, 1..600"},
      {{"--http-timeout", "1.5"}, "--http-timeout must be whole seconds, 1..600"},
  };
  for (const Case& c : cases) {
    // Fresh options for each row, so nothing parsed from one command line can affect the next.
    PlayOptions o;
    std::string error;
    EXPECT_FALSE(vkplay::parsePlayOptions(c.args, o, error)) << c.args[0];
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(ScriptParseTest, ReadsCommandsCommentsConditionsAndTexts) {
  std::vector<ScriptLine> lines;
  std::string error;
  // Six lines of text give four commands: the comment and the blank line are dropped but still
  // counted, so login is number 3 and drag is number 6. That keeps the numbers in error messages
  // equal to those in an editor.
  ASSERT_TRUE(ScriptRunner::parse("# a session\n"
                                  "\n"
                                  "login 138 pw   # trailing comment\n"
                                  "expect-toast 兑换 成功\n"
                                  "if-no-node FOODSTUFF_LAND1 tap-node FOODSTUFF_LAND\n"
                                  "drag 1 2 3 4\n",
                                  lines, error))
      << error;
  // Fatal, because the checks below index into the list.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].number, 3);
  EXPECT_EQ(lines[0].args, (std::vector<std::string>{"138", "pw"}));
  // Text arguments are also kept as one string, so a toast containing a space can be compared
  // whole.
  EXPECT_EQ(lines[1].rest, "兑换 成功");
  // A condition does not become a command of its own. The line carries the inner command, the node
  // to look for, and whether that node is wanted, which is false for if-no-node.
  EXPECT_EQ(lines[2].command, "tap-node");
  EXPECT_EQ(lines[2].conditionNode, "FOODSTUFF_LAND1");
  EXPECT_FALSE(lines[2].conditionWanted);
  EXPECT_EQ(lines[3].number, 6);
}

TEST(ScriptParseTest, ReportsTheFirstBadLineByNumber) {
  struct Case {
    const char* script;
    const char* error;
  };
  // Everything is checked before a script starts, including the command behind a condition. Number
  // parsing in the C library accepts "nan" and 1e300, so both need explicit refusals, and -1e39 is
  // beyond the range of a float, about 3.4e38. File names with "../" are turned away because they
  // would lead out of the output folder.
  const Case cases[] = {
      {"wait 1\nfly 2\n", "2: unknown command \"fly\""},
      {"tap 1\n", "1: tap takes 2 argument(s), got 1"},
      {"wait soon\n", "1: wait: \"soon\" is not a number"},
      {"tap 1 nan\n", "1: tap: \"nan\" is not a number"},
      {"shot ../escape\n", "1: shot: \"../escape\" must be a plain file name"},
      {"wait 1\nif-node X\n", "2: if-node takes a node and a command"},
      {"if-node X if-node Y wait 1\n", "1: conditions do not nest"},
      {"if-node X jump\n", "1: unknown command \"jump\""},
      {"drag 1 2 3 4 2000000000\n", "1: drag: \"2000000000\" must be a whole number of steps, 1..1000"},
      {"drag 1 2 3 4 2.5\n", "1: drag: \"2.5\" must be a whole number of steps, 1..1000"},
      {"wait 1e300\n", "1: wait: \"1e300\" must be 0..3600 seconds"},
      {"wait-real 100000\n", "1: wait-real: \"100000\" must be 0..3600 seconds"},
      {"wait-idle -1\n", "1: wait-idle: \"-1\" must be 0..3600 seconds"},
      {"tap 1e300 0\n", "1: tap: \"1e300\" must be within 100000 design units"},
      {"pinch 0 0 10 -1e39\n", "1: pinch: \"-1e39\" must be within 100000 design units"},
      {"confirm -3\n", "1: confirm: \"-3\" must not be negative"},
      {"tap-login ok\n", "1: tap-login: \"ok\" is not phone, password, submit or cancel"},
      {"expect-loading maybe\n", "1: expect-loading takes on or off"},
      {"wait-file ../x\n", "1: wait-file: \"../x\" must be a plain file name"},
      {"wait-file ready -1\n", "1: wait-file: \"-1\" must be 0..3600 seconds"},
      {"expect-text-in @UserDataView\n", "1: expect-text-in takes 2 or more argument(s), got 1"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptLine> lines;
    std::string error;
    EXPECT_FALSE(ScriptRunner::parse(c.script, lines, error)) << c.script;
    EXPECT_EQ(error, c.error);
  }
}

TEST(DesktopHostTest, PrintedUrlsNeverCarryTheToken) {
  struct Case {
    const char* url;
    const char* printed;
  };
  // The value is replaced up to the next "&", so the parameters on either side survive, as type=2
  // and x=1 do in the second row. An address without a token comes back unchanged.
  const Case cases[] = {
      {"http://h/a?token=abc", "http://h/a?token=<token>"},
      {"http://h/a?type=2&token=abc&x=1", "http://h/a?type=2&token=<token>&x=1"},
      {"http://h/a?token=", "http://h/a?token=<token>"},
      {"http://h/a", "http://h/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(vkplay::DesktopHost::redactToken(c.url), c.printed);
}
