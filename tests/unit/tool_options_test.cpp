// The command line: accepted forms, usage errors, and the NAME=VALUE
// assignments with their ranges.

#include "tools/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Parse(std::vector<const char*> args, Options* options, std::string* error) {
  args.insert(args.begin(), "brellan-decode");
  return ParseOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(ToolOptionsTest, AcceptedCommandLines) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"in.ac3", "out.wav"}, &o, &error)) << error;
  EXPECT_EQ(o.mode, Options::Mode::kDecode);
  EXPECT_EQ(o.input, "in.ac3");
  EXPECT_EQ(o.output, "out.wav");
  EXPECT_EQ(o.forcedKind, StreamKind::kUnknown);
  EXPECT_EQ(o.streamId, -1);
  EXPECT_FALSE(o.spdif);

  ASSERT_TRUE(Parse({"--type", "lpcm", "-", "-", "--spdif"}, &o, &error)) << error;
  EXPECT_EQ(o.forcedKind, StreamKind::kLpcm);
  EXPECT_EQ(o.input, "-");
  EXPECT_EQ(o.output, "-");
  EXPECT_TRUE(o.spdif);

  ASSERT_TRUE(Parse({"--type=ps", "--stream=0xA1", "a.vob", "b.raw"}, &o, &error)) << error;
  EXPECT_EQ(o.forcedKind, StreamKind::kProgramStream);
  EXPECT_EQ(o.streamId, 0xA1);
  ASSERT_TRUE(Parse({"--stream", "136", "a.vob", "b.raw"}, &o, &error)) << error;
  EXPECT_EQ(o.streamId, 0x88);

  ASSERT_TRUE(Parse({"--set", "HDR=0x100", "--set=EnableLFE=1", "a", "b"}, &o, &error)) << error;
  ASSERT_EQ(o.sets.size(), 2u);
  EXPECT_STREQ(o.sets[0].setting->name, "HDR");
  EXPECT_EQ(o.sets[0].value, 256u);
  EXPECT_STREQ(o.sets[1].setting->name, "EnableLFE");
  EXPECT_EQ(o.sets[1].value, 1u);

  ASSERT_TRUE(Parse({"--", "-weird", "out"}, &o, &error)) << error;
  EXPECT_EQ(o.input, "-weird");

  ASSERT_TRUE(Parse({"--help"}, &o, &error));
  EXPECT_EQ(o.mode, Options::Mode::kHelp);

  ASSERT_TRUE(Parse({"config"}, &o, &error));
  EXPECT_EQ(o.mode, Options::Mode::kConfigShow);
  ASSERT_TRUE(Parse({"config", "CompressionMode=2", "SPDIFoutOnly=1"}, &o, &error)) << error;
  EXPECT_EQ(o.mode, Options::Mode::kConfigStore);
  ASSERT_EQ(o.stores.size(), 2u);
  EXPECT_STREQ(o.stores[1].setting->name, "SPDIFoutOnly");
}

TEST(ToolOptionsTest, UsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<const char*> args;
    const char* mentions;
  } cases[] = {
      {{}, "missing"},
      {{"in.ac3"}, "missing"},
      {{"a", "b", "c"}, "too many"},
      {{"--bogus", "a", "b"}, "--bogus"},
      {{"--type", "aac", "a", "b"}, "aac"},
      {{"a", "b", "--type"}, "needs a value"},
      {{"--stream", "0x20", "a", "b"}, "0x80"},
      {{"--stream", "zz", "a", "b"}, "zz"},
      {{"--set", "Volume=3", "a", "b"}, "CompressionMode, DialogNormalization"},
      {{"--set", "HDR=300", "a", "b"}, "0..256"},
      {{"config", "CompressionMode=4"}, "0..3"},
      {{"config", "EnableLFE=2"}, "out of range 0..1"},
      {{"config", "HDR=-1"}, "HDR=-1 is out of range 0..256"},
      {{"config", "LDR=99999999999"}, "out of range 0..256"},
      {{"config", "LDR=0x100000000"}, "out of range 0..256"},
      {{"config", "LDR=12a"}, "not a number"},
      {{"config", "HDR"}, "NAME=VALUE"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &o, &error)) << c.mentions;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

TEST(ToolOptionsTest, SettingValues) {
  const struct {
    const char* text;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"CompressionMode=0", true, 0},     {"CompressionMode=3", true, 3},   {"CompressionMode=0x3", true, 3},
      {"CompressionMode=4", false, 0},    {"HDR=256", true, 256},           {"LDR=0x101", false, 0},
      {"DialogNormalization=1", true, 1}, {"SurroundCompatible=2", false, 0}, {"AC3SPDIFEnabled=0X1", true, 1},
      {"HDR=", false, 0},                 {"HDR=-1", false, 0},             {"HDR=+1", false, 0},
      {"HDR=1.5", false, 0},              {"HDR=0x", false, 0},             {"=1", false, 0},
      {"hdr=1", false, 0},                {"HDR=4294967296", false, 0},     {"HDR=0x100000000", false, 0},
  };
  for (const auto& c : cases) {
    SettingAssignment a = {};
    std::string error;
    EXPECT_EQ(ParseSettingAssignment(c.text, &a, &error), c.ok) << c.text << ": " << error;
    if (c.ok) {
      EXPECT_EQ(a.value, c.value) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
  uint32_t v = 0;
  EXPECT_TRUE(ParseUint32("4294967295", &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_TRUE(ParseUint32("0xFFFFFFFF", &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_FALSE(ParseUint32("12a", &v));
}

}  // namespace
