// The bit-rate escalation table: which faster setting the reported one allows.

#include "protocol/speed_table.h"

#include <cstdint>
#include <span>

namespace zorvena {

namespace {

// Reported Brr values from..to (inclusive) at the starting speed map to Brr at speed.
struct Escalation {
  std::uint8_t from;
  std::uint8_t to;
  std::uint8_t speed;
  std::uint8_t brr;
};

// Each entry keeps the target clock implied by the reported value: (brr + 1) x new rate
// is close to (reported + 1) x current rate. Only the listed values are trusted.
constexpr Escalation kFrom19200[] = {
    {3, 3, 5, 1},    {5, 6, 5, 2},    {7, 7, 5, 3},    {9, 9, 5, 4},    {11, 11, 5, 5},
    {12, 12, 5, 6},  {15, 15, 5, 7},  {19, 19, 5, 9},  {23, 23, 5, 11}, {25, 25, 5, 12},
    {27, 27, 5, 13}, {28, 28, 5, 14}, {31, 32, 5, 15}, {38, 38, 5, 19}, {47, 47, 5, 23},
    {51, 51, 5, 25}, {58, 58, 5, 29}, {64, 64, 5, 31},
};

constexpr Escalation kFrom9600[] = {
    {3, 3, 4, 1},       {5, 5, 4, 2},       {13, 13, 4, 6},     {17, 17, 4, 8},
    {21, 21, 4, 10},    {25, 25, 4, 12},    {29, 29, 4, 14},    {33, 33, 4, 16},
    {37, 37, 4, 18},    {41, 41, 4, 20},    {45, 45, 4, 22},    {49, 49, 4, 24},
    {53, 53, 4, 26},    {57, 57, 4, 28},    {61, 61, 4, 30},    {7, 7, 5, 1},
    {11, 11, 5, 2},     {15, 15, 5, 3},     {19, 19, 5, 4},     {23, 23, 5, 5},
    {27, 27, 5, 6},     {30, 32, 5, 7},     {34, 36, 5, 8},     {38, 40, 5, 9},
    {42, 44, 5, 10},    {46, 48, 5, 11},    {51, 51, 5, 12},    {54, 56, 5, 13},
    {58, 60, 5, 14},    {62, 64, 5, 15},    {65, 68, 5, 16},    {69, 72, 5, 17},
    {73, 76, 5, 18},    {77, 80, 5, 19},    {81, 84, 5, 20},    {85, 88, 5, 21},
    {89, 92, 5, 22},    {93, 96, 5, 23},    {97, 100, 5, 24},   {101, 104, 5, 25},
    {105, 108, 5, 26},  {111, 111, 5, 27},  {115, 116, 5, 28},  {117, 119, 5, 29},
    {121, 124, 5, 30},  {125, 128, 5, 31},
};

constexpr Escalation kFrom4800[] = {
    {3, 3, 3, 1},    {5, 5, 3, 2},    {11, 11, 3, 5},  {13, 13, 3, 6},  {17, 17, 3, 8},
    {21, 21, 3, 10}, {25, 25, 3, 12}, {29, 29, 3, 14}, {41, 41, 3, 20}, {45, 45, 3, 22},
    {49, 49, 3, 24}, {53, 53, 3, 26}, {57, 57, 3, 28}, {61, 61, 3, 30}, {7, 7, 4, 1},
    {27, 27, 4, 6},  {34, 36, 4, 8},  {42, 44, 4, 10}, {50, 52, 4, 12}, {58, 60, 4, 14},
    {15, 15, 5, 1},  {23, 23, 5, 2},  {30, 33, 5, 3},  {37, 40, 5, 4},  {46, 48, 5, 5},
    {54, 56, 5, 6},  {62, 65, 5, 7},
};

constexpr Escalation kFrom2400[] = {
    {3, 3, 2, 1},    {5, 5, 2, 2},    {11, 11, 2, 5},  {13, 13, 2, 6},  {17, 17, 2, 8},
    {21, 21, 2, 10}, {25, 25, 2, 12}, {29, 29, 2, 14}, {33, 33, 2, 16}, {37, 37, 2, 18},
    {41, 41, 2, 20}, {45, 45, 2, 22}, {49, 49, 2, 24}, {53, 53, 2, 26}, {57, 57, 2, 28},
    {61, 61, 2, 30}, {7, 7, 3, 1},    {19, 19, 3, 4},  {27, 27, 3, 6},  {34, 36, 3, 8},
    {42, 44, 3, 10}, {50, 52, 3, 12}, {58, 60, 3, 14}, {15, 15, 4, 1},  {23, 23, 4, 2},
    {38, 40, 4, 4},  {54, 56, 4, 6},  {30, 32, 5, 1},  {46, 48, 5, 2},  {62, 65, 5, 3},
};

// The table for a starting speed index; empty where no table applies (0 and 5).
std::span<const Escalation> table_for(std::uint16_t speed) {
  switch (speed) {
    case 1: return kFrom2400;
    case 2: return kFrom4800;
    case 3: return kFrom9600;
    case 4: return kFrom19200;
    default: return {};
  }
}

}  // namespace

void get_max_speed(LinkSettings& link) {
  if (link.Smr != 0) return;
  for (const Escalation& e : table_for(link.Speed)) {
    if (link.Brr >= e.from && link.Brr <= e.to) {
      link.Speed = e.speed;
      link.Brr = e.brr;
      return;
    }
  }
}

}  // namespace zorvena
