#include "image/hex_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvena {
namespace {

TEST(HexDecodeTest, Hex2NumOverEveryByte) {
  for (int c = 0; c < 256; ++c) {
    int want = 16;
    if (c >= '0' && c <= '9') want = c - '0';
    if (c >= 'A' && c <= 'F') want = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') want = c - 'a' + 10;
    EXPECT_EQ(hex2num(static_cast<char>(c)), want) << "byte " << c;
  }
}

struct Field {
  std::string text;
  int n;
  std::uint32_t want;
};

TEST(HexDecodeTest, HexNumFields) {
  const Field cases[] = {
      {"1a", 2, 0x1A},     {"1G", 2, 0xFFFF},   {"FFFF", 4, 0xFFFF}, {"F", 1, 0x0F},
      {"S", 1, 0xFFFF},    {"7ffe", 4, 0x7FFE}, {"0000", 4, 0},      {" 1", 2, 0xFFFF},
      {"+1", 2, 0xFFFF},   {"-1", 2, 0xFFFF},   {"1\n", 2, 0xFFFF},  {std::string("1\0", 2), 2, 0xFFFF},
      {"\xB1" "1", 2, 0xFFFF}, {"FF00", 2, 0xFF}, {"12345", 4, 0x1234},
  };
  for (const Field& f : cases) EXPECT_EQ(hex_num(f.text.data(), f.n), f.want) << f.text;
}

TEST(HexDecodeTest, MotNumFields) {
  const Field cases[] = {
      {"0000F780", 8, 0xF780},         {"FFF780", 6, 0xFFF780},   {"FFFFFFFF", 8, 0xFFFFFFFF},
      {"FFFFF78G", 8, 0xFFFFFFFF},     {"7FFE", 4, 0x7FFE},       {"ffffff60", 8, 0xFFFFFF60},
      {"12 4", 4, 0xFFFFFFFF},         {"80000000", 8, 0x80000000},
  };
  for (const Field& f : cases) EXPECT_EQ(mot_num(f.text.data(), f.n), f.want) << f.text;
}

TEST(HexDecodeTest, StrUpperTouchesOnlyAsciiLetters) {
  const std::pair<std::string, std::string> cases[] = {
      {"usrprog.mot", "USRPROG.MOT"},
      {"a1-_/.z{`", "A1-_/.Z{`"},
      {"\xB1\xFF\x80", "\xB1\xFF\x80"},
      {"\x83\x61\x83\x7A", "\x83\x41\x83\x5A"},  // second bytes of Shift-JIS pairs change like letters
      {"", ""},
  };
  for (const auto& [in, want] : cases) {
    std::string s = in;
    str_upper(s.data());
    EXPECT_EQ(s, want);
  }
}

}  // namespace
}  // namespace zorvena
