// The escalation table against the listed entries, written out here as the rows read.

#include "protocol/speed_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

namespace zorvena {
namespace {

struct Target {
  std::uint16_t speed;
  std::uint16_t brr;
};
using Expected = std::array<std::optional<Target>, 256>;

// One row: the new speed and its entries "a -> b", "a and b -> c", "a-b -> c", separated by ";".
struct Row {
  std::uint16_t from_speed;
  std::uint16_t to_speed;
  const char* entries;
};

constexpr Row kRows[] = {
    {4, 5,
     "3 -> 1; 5 and 6 -> 2; 7 -> 3; 9 -> 4; 11 -> 5; 12 -> 6; 15 -> 7; 19 -> 9; 23 -> 11; "
     "25 -> 12; 27 -> 13; 28 -> 14; 31 and 32 -> 15; 38 -> 19; 47 -> 23; 51 -> 25; 58 -> 29; "
     "64 -> 31"},
    {3, 4,
     "3 -> 1; 5 -> 2; 13 -> 6; 17 -> 8; 21 -> 10; 25 -> 12; 29 -> 14; 33 -> 16; 37 -> 18; "
     "41 -> 20; 45 -> 22; 49 -> 24; 53 -> 26; 57 -> 28; 61 -> 30"},
    {3, 5,
     "7 -> 1; 11 -> 2; 15 -> 3; 19 -> 4; 23 -> 5; 27 -> 6; 30-32 -> 7; 34-36 -> 8; 38-40 -> 9; "
     "42-44 -> 10; 46-48 -> 11; 51 -> 12; 54-56 -> 13; 58-60 -> 14; 62-64 -> 15; 65-68 -> 16; "
     "69-72 -> 17; 73-76 -> 18; 77-80 -> 19; 81-84 -> 20; 85-88 -> 21; 89-92 -> 22; "
     "93-96 -> 23; 97-100 -> 24; 101-104 -> 25; 105-108 -> 26; 111 -> 27; 115 and 116 -> 28; "
     "117-119 -> 29; 121-124 -> 30; 125-128 -> 31"},
    {2, 3,
     "3 -> 1; 5 -> 2; 11 -> 5; 13 -> 6; 17 -> 8; 21 -> 10; 25 -> 12; 29 -> 14; 41 -> 20; "
     "45 -> 22; 49 -> 24; 53 -> 26; 57 -> 28; 61 -> 30"},
    {2, 4, "7 -> 1; 27 -> 6; 34-36 -> 8; 42-44 -> 10; 50-52 -> 12; 58-60 -> 14"},
    {2, 5, "15 -> 1; 23 -> 2; 30-33 -> 3; 37-40 -> 4; 46-48 -> 5; 54-56 -> 6; 62-65 -> 7"},
    {1, 2,
     "3 -> 1; 5 -> 2; 11 -> 5; 13 -> 6; 17 -> 8; 21 -> 10; 25 -> 12; 29 -> 14; 33 -> 16; "
     "37 -> 18; 41 -> 20; 45 -> 22; 49 -> 24; 53 -> 26; 57 -> 28; 61 -> 30"},
    {1, 3, "7 -> 1; 19 -> 4; 27 -> 6; 34-36 -> 8; 42-44 -> 10; 50-52 -> 12; 58-60 -> 14"},
    {1, 4, "15 -> 1; 23 -> 2; 38-40 -> 4; 54-56 -> 6"},
    {1, 5, "30-32 -> 1; 46-48 -> 2; 62-65 -> 3"},
};

// Reads "a -> to", "a and b -> to" or "a-b -> to" into the range a..b.
bool parse_entry(const std::string& entry, int& a, int& b, int& to) {
  const char* e = entry.c_str();
  if (std::sscanf(e, " %d and %d -> %d", &a, &b, &to) == 3) return true;
  if (std::sscanf(e, " %d-%d -> %d", &a, &b, &to) == 3) return true;
  b = -1;
  if (std::sscanf(e, " %d -> %d", &a, &to) != 2) return false;
  b = a;
  return true;
}

// Reads the rows into one map per starting speed; fails the test on a value listed twice.
std::array<Expected, 6> expected_tables() {
  std::array<Expected, 6> tables{};
  for (const Row& row : kRows) {
    std::stringstream entries(row.entries);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
      int a = 0, b = 0, to = 0;
      EXPECT_TRUE(parse_entry(entry, a, b, to)) << entry;
      for (int v = a; v <= b; ++v) {
        EXPECT_FALSE(tables[row.from_speed][v].has_value()) << "listed twice: " << v;
        tables[row.from_speed][v] = Target{row.to_speed, static_cast<std::uint16_t>(to)};
      }
    }
  }
  return tables;
}

LinkSettings settings(std::uint16_t speed, std::uint16_t smr, std::uint16_t brr) {
  LinkSettings link;
  link.Speed = speed;
  link.Smr = smr;
  link.Brr = brr;
  return link;
}

TEST(GetMaxSpeed, RowsHoldTheListedNumberOfValues) {
  const auto tables = expected_tables();
  const int listed[6] = {0, 49, 48, 104, 20, 0};
  for (int speed = 0; speed < 6; ++speed) {
    int n = 0;
    for (const auto& entry : tables[speed]) n += entry.has_value();
    EXPECT_EQ(n, listed[speed]) << "speed index " << speed;
  }
}

TEST(GetMaxSpeed, EveryInputMatchesTheTable) {
  const auto tables = expected_tables();
  for (std::uint16_t speed = 0; speed < 6; ++speed) {
    for (std::uint16_t smr = 0; smr < 4; ++smr) {
      for (std::uint16_t brr = 0; brr < 256; ++brr) {
        LinkSettings link = settings(speed, smr, brr);
        get_max_speed(link);
        std::optional<Target> want = smr == 0 ? tables[speed][brr] : std::nullopt;
        Target expect = want.value_or(Target{speed, brr});
        EXPECT_EQ(link.Speed, expect.speed) << "speed " << speed << " smr " << smr << " brr " << brr;
        EXPECT_EQ(link.Brr, expect.brr) << "speed " << speed << " smr " << smr << " brr " << brr;
        EXPECT_EQ(link.Smr, smr);
      }
    }
  }
}

TEST(GetMaxSpeed, NamedCases) {
  struct Case {
    std::uint16_t speed, brr, new_speed, new_brr;
  };
  const Case cases[] = {
      {4, 25, 5, 12}, {4, 26, 4, 26},  {4, 13, 4, 13},   {4, 5, 5, 2},     {4, 6, 5, 2},
      {3, 29, 4, 14}, {3, 50, 3, 50},  {3, 52, 3, 52},   {3, 51, 5, 12},   {3, 109, 3, 109},
      {3, 110, 3, 110}, {3, 111, 5, 27}, {3, 112, 3, 112}, {3, 113, 3, 113}, {3, 114, 3, 114},
      {3, 120, 3, 120}, {2, 19, 2, 19},  {1, 19, 3, 4},    {3, 33, 4, 16},   {2, 33, 5, 3},
      {1, 33, 2, 16}, {2, 65, 5, 7},   {1, 65, 5, 3},    {3, 65, 5, 16},   {3, 68, 5, 16},
      {4, 65, 4, 65}, {3, 129, 3, 129}, {2, 66, 2, 66},   {1, 66, 1, 66},   {0, 25, 0, 25},
      {5, 25, 5, 25}, {4, 0, 4, 0},    {3, 1, 3, 1},     {2, 2, 2, 2},
  };
  for (const Case& c : cases) {
    LinkSettings link = settings(c.speed, 0, c.brr);
    get_max_speed(link);
    EXPECT_EQ(link.Speed, c.new_speed) << "speed " << c.speed << " brr " << c.brr;
    EXPECT_EQ(link.Brr, c.new_brr) << "speed " << c.speed << " brr " << c.brr;
  }
}

TEST(GetMaxSpeed, LeavesTheSavedCopiesAndReplyAlone) {
  LinkSettings link = settings(4, 0, 25);
  link.Speed_b = 4;
  link.Brr_b = 25;
  link.RcvBuf[0] = 'C';
  get_max_speed(link);
  EXPECT_EQ(link.Speed_b, 4);
  EXPECT_EQ(link.Brr_b, 25);
  EXPECT_EQ(link.RcvBuf[0], 'C');
}

}  // namespace
}  // namespace zorvena
