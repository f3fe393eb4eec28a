#include "serial/emulated_uart.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "serial/com_port.h"

namespace zorvena {
namespace {

constexpr std::uint16_t kBase = 0x3F8;

struct FakeLine : LineDevice {
  std::vector<std::uint32_t> rates;
  std::vector<std::pair<bool, bool>> lines;
  bool cts_on = false;
  int purges = 0;
  std::deque<LineByte> incoming;
  std::vector<std::uint8_t> sent;
  bool empty = true;
  std::vector<Instant> waits;

  void set_bit_rate(std::uint32_t bps) override { rates.push_back(bps); }
  void set_modem_lines(bool dtr, bool rts) override { lines.emplace_back(dtr, rts); }
  bool cts() override { return cts_on; }
  void purge() override {
    ++purges;
    incoming.clear();
  }
  bool take_byte(LineByte& byte) override {
    if (incoming.empty()) return false;
    byte = incoming.front();
    incoming.pop_front();
    return true;
  }
  void send_byte(std::uint8_t value) override { sent.push_back(value); }
  bool tx_empty() override { return empty; }
  void wait(Instant deadline) override { waits.push_back(deadline); }
  bool alive() override { return true; }
};

class EmulatedUartTest : public ::testing::Test {
 protected:
  std::uint8_t lsr() { return uart.read(kBase + kLsr); }
  void set_divisor(std::uint16_t divisor) {
    uart.write(kBase + kLcr, 0x80);
    uart.write(kBase + kRbrThr, divisor & 0xFF);
    uart.write(kBase + kIerDlm, divisor >> 8);
    uart.write(kBase + kLcr, 0x03);
  }

  FakeLine line;
  EmulatedUart uart{line, kBase};
};

TEST_F(EmulatedUartTest, DivisorSetsRateWhenLatchCloses) {
  uart.write(kBase + kLcr, 0x80);
  uart.write(kBase + kRbrThr, 0x80);  // low byte of 384: no half-written rate
  uart.write(kBase + kIerDlm, 0x01);
  EXPECT_TRUE(line.rates.empty());
  EXPECT_EQ(uart.read(kBase + kRbrThr), 0x80);
  EXPECT_EQ(uart.read(kBase + kIerDlm), 0x01);
  uart.write(kBase + kLcr, 0x03);
  EXPECT_EQ(line.rates, (std::vector<std::uint32_t>{300}));
  EXPECT_EQ(uart.read(kBase + kLcr), 0x03);

  const struct {
    std::uint16_t divisor;
    std::uint32_t bps;
  } cases[] = {{96, 1200}, {48, 2400}, {24, 4800}, {12, 9600}, {6, 19200}, {3, 38400}, {1, 115200}};
  for (const auto& c : cases) {
    set_divisor(c.divisor);
    EXPECT_EQ(line.rates.back(), c.bps) << c.divisor;
    EXPECT_EQ(uart.bit_rate(), c.bps);
  }
  const size_t before = line.rates.size();
  set_divisor(1);  // same rate again: the device is left alone
  EXPECT_EQ(line.rates.size(), before);
  EXPECT_TRUE(line.sent.empty());  // divisor bytes are not data
}

TEST_F(EmulatedUartTest, ErrorBitsReportedOnceByteStaysWaiting) {
  const struct {
    LineByte byte;
    std::uint8_t bits;
  } cases[] = {
      {{0x41, false, false, true}, 0x08},
      {{0x42, false, true, false}, 0x04},
      {{0x43, true, false, false}, 0x02},
      {{0x00, true, false, true}, 0x0A},
      {{0xFF, true, true, true}, 0x0E},
  };
  for (const auto& c : cases) {
    line.incoming.push_back(c.byte);
    EXPECT_EQ(lsr(), 0x61 | c.bits) << int(c.byte.value);
    EXPECT_EQ(lsr(), 0x61) << "errors shown only once";
    EXPECT_EQ(uart.read(kBase + kRbrThr), c.byte.value);
    EXPECT_EQ(lsr(), 0x60);
  }
}

TEST_F(EmulatedUartTest, ReadingBufferTakesByteAndItsErrors) {
  line.incoming.push_back({0x11, false, false, true});
  line.incoming.push_back({0x22});
  EXPECT_EQ(uart.read(kBase + kRbrThr), 0x11);
  EXPECT_EQ(lsr(), 0x61);  // the next byte, clean
  EXPECT_EQ(uart.read(kBase + kRbrThr), 0x22);
  EXPECT_EQ(lsr(), 0x60);
}

TEST_F(EmulatedUartTest, TransmitterEmptyFollowsDevice) {
  line.empty = false;
  EXPECT_EQ(lsr(), 0x00);
  line.empty = true;
  EXPECT_EQ(lsr(), 0x60);
  uart.write(kBase + kRbrThr, 0xA5);
  uart.write(kBase + kRbrThr, 0xFF);
  EXPECT_EQ(line.sent, (std::vector<std::uint8_t>{0xA5, 0xFF}));
}

TEST_F(EmulatedUartTest, FifoResetPurgesHeldByteToo) {
  line.incoming.push_back({0x31, false, false, true});
  line.incoming.push_back({0x32});
  EXPECT_EQ(lsr(), 0x69);
  uart.write(kBase + kFcr, 0x07);
  EXPECT_EQ(line.purges, 1);
  EXPECT_EQ(lsr(), 0x60);
  uart.write(kBase + kFcr, 0x01);  // FIFO enable alone clears nothing
  EXPECT_EQ(line.purges, 1);
}

TEST_F(EmulatedUartTest, McrDrivesLinesOnlyWhenTheyChange) {
  uart.write(kBase + kMcr, 0x08);  // OUT2 alone
  EXPECT_TRUE(line.lines.empty());
  uart.write(kBase + kMcr, 0x03);
  uart.write(kBase + kMcr, 0x07);  // OUT1 alone changed
  uart.write(kBase + kMcr, 0x06);
  uart.write(kBase + kMcr, 0x04);
  uart.write(kBase + kMcr, 0x05);
  EXPECT_EQ(line.lines, (std::vector<std::pair<bool, bool>>{
                            {true, true}, {false, true}, {false, false}, {true, false}}));
  EXPECT_EQ(uart.read(kBase + kMcr), 0x05);
}

TEST_F(EmulatedUartTest, MsrScratchAndWait) {
  EXPECT_EQ(uart.read(kBase + kMsr) & kMsrCts, 0);
  line.cts_on = true;
  EXPECT_EQ(uart.read(kBase + kMsr) & kMsrCts, kMsrCts);
  for (std::uint8_t v : {0x55, 0xAA}) {
    uart.write(kBase + kScratch, v);
    EXPECT_EQ(uart.read(kBase + kScratch), v);
  }
  uart.block_until(12345);
  EXPECT_EQ(line.waits, (std::vector<Instant>{12345}));
  EXPECT_EQ(uart.read(0x2F8 + kScratch), 0xFF);  // another port: nothing there
}

}  // namespace
}  // namespace zorvena
