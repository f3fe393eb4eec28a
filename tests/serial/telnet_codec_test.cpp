#include "serial/telnet_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zorvena::telnet {
namespace {

// Records what the decoder reports as one readable line.
class Recorder : public Handler {
 public:
  void on_data(std::uint8_t b) override { log += "d" + std::to_string(b) + " "; data.push_back(b); }
  void on_option(std::uint8_t verb, std::uint8_t option) override {
    log += "o" + std::to_string(verb) + ":" + std::to_string(option) + " ";
  }
  void on_subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
    log += "sb" + std::to_string(option) + "[";
    for (std::uint8_t b : payload) log += std::to_string(b) + ",";
    log += "] ";
  }
  void on_command(std::uint8_t c) override { log += "c" + std::to_string(c) + " "; }

  std::string log;
  Bytes data;
};

std::string decode(const Bytes& stream, std::size_t piece = 0) {
  Decoder d;
  Recorder r;
  if (piece == 0) {
    d.feed(stream, r);
  } else {
    for (std::size_t i = 0; i < stream.size(); i += piece) {
      d.feed(std::span(stream).subspan(i, std::min(piece, stream.size() - i)), r);
    }
  }
  return r.log;
}

TEST(TelnetCodec, EscapesIacInDataAndPayloads) {
  Bytes out;
  append_data(out, Bytes{0x01, 0xFF, 0xFF, 0x41});
  EXPECT_EQ(out, (Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x41}));

  out.clear();
  // 65535 bps carries two 0xFF bytes in its value.
  append_com_port(out, kSetBaudrate, be32(65535));
  EXPECT_EQ(out, (Bytes{kIac, kSb, 44, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, kIac, kSe}));

  out.clear();
  append_com_port(out, kSetControl, kControlDtrOff);
  EXPECT_EQ(out, (Bytes{kIac, kSb, 44, 5, 9, kIac, kSe}));

  out.clear();
  append_option(out, kWill, kOptComPort);
  EXPECT_EQ(out, (Bytes{kIac, kWill, 44}));
}

TEST(TelnetCodec, DecodesWhatItEncodes) {
  Bytes stream;
  append_data(stream, Bytes{0x00, 0xFF, 0x0D, 0x0A});
  append_option(stream, kDo, kOptBinary);
  append_com_port(stream, kSetBaudrate + kServerOffset, be32(0x00FF4B00));
  append_data(stream, 0xFF);
  stream.insert(stream.end(), {kIac, kNop});
  const std::string want =
      "d0 d255 d13 d10 o253:0 sb44[101,0,255,75,0,] d255 c241 ";
  EXPECT_EQ(decode(stream), want);
  // Split at every possible point, the stream means the same.
  for (std::size_t piece = 1; piece <= 4; ++piece) EXPECT_EQ(decode(stream, piece), want) << piece;
}

TEST(TelnetCodec, Be32RoundTrip) {
  for (std::uint32_t v : {0u, 1u, 1200u, 38400u, 115200u, 0xFFFFFFFFu}) {
    auto b = be32(v);
    EXPECT_EQ(read_be32(b), v);
  }
  EXPECT_EQ(read_be32(Bytes{1, 2, 3}), std::nullopt);
}

TEST(TelnetCodec, SurvivesMalformedStreams) {
  struct Case {
    const char* name;
    Bytes stream;
    std::string want;
  };
  const Case cases[] = {
      {"command inside a subnegotiation ends it", {kIac, kSb, 44, 7, kIac, kWill, 3, 0x41},
       "o251:3 d65 "},
      {"unknown command", {kIac, 0x10, 0x42}, "c16 d66 "},
      {"subnegotiation without payload", {kIac, kSb, 44, kIac, kSe, 0x43}, "sb44[] d67 "},
      {"SE without SB is a plain command", {kIac, kSe, 0x44}, "c240 d68 "},
      {"stream ends inside a subnegotiation", {kIac, kSb, 44, 1, 2}, ""},
      {"stream ends after IAC", {0x45, kIac}, "d69 "},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.stream), c.want) << c.name;
}

TEST(TelnetCodec, DropsAnOverlongSubnegotiationAndGoesOn) {
  Bytes stream{kIac, kSb, 44};
  stream.insert(stream.end(), kMaxSubnegotiation + 10, 0x07);
  stream.insert(stream.end(), {kIac, kSe, 0x46});
  append_com_port(stream, kNotifyModemstate + kServerOffset, kModemCts);
  EXPECT_EQ(decode(stream), "d70 sb44[107,16,] ");
}

TEST(TelnetOptionTable, AnswersOnlyWhatChangesState) {
  OptionTable t;
  t.allow_local(kOptBinary);
  t.allow_remote(kOptSga);
  struct Step {
    std::uint8_t verb, option;
    Bytes answer;
  };
  const Step steps[] = {
      {kDo, kOptBinary, {kIac, kWill, kOptBinary}},   // agreed
      {kDo, kOptBinary, {}},                          // already on: silence
      {kDo, kOptEcho, {kIac, kWont, kOptEcho}},       // refused
      {kWill, kOptSga, {kIac, kDo, kOptSga}},
      {kWill, kOptEcho, {kIac, kDont, kOptEcho}},
      {kWont, kOptEcho, {}},                          // off already
      {kDont, kOptBinary, {kIac, kWont, kOptBinary}},
      {kDont, kOptBinary, {}},
  };
  for (const Step& s : steps) {
    Bytes out;
    t.receive(s.verb, s.option, out);
    EXPECT_EQ(out, s.answer) << int(s.verb) << " " << int(s.option);
  }
  EXPECT_FALSE(t.local(kOptBinary));
  EXPECT_TRUE(t.remote(kOptSga));
}

TEST(TelnetOptionTable, AnAnswerToOurRequestIsNotAnsweredAgain) {
  OptionTable t;
  Bytes out;
  t.request_local(kOptComPort, out);
  t.request_local(kOptComPort, out);  // asked once only
  t.request_remote(kOptBinary, out);
  EXPECT_EQ(out, (Bytes{kIac, kWill, 44, kIac, kDo, 0}));
  EXPECT_TRUE(t.pending());
  out.clear();
  t.receive(kDo, kOptComPort, out);
  t.receive(kWont, kOptBinary, out);  // refused
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(t.local(kOptComPort));
  EXPECT_FALSE(t.remote(kOptBinary));
  EXPECT_FALSE(t.pending());
}

}  // namespace
}  // namespace zorvena::telnet
