// Any byte stream, fed in pieces of any size, must decode without harm, and
// data escaped by the encoder must come back unchanged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "serial/telnet_codec.h"

namespace {

using namespace zorvena::telnet;

class Sink : public Handler {
 public:
  void on_data(std::uint8_t b) override { data.push_back(b); }
  void on_option(std::uint8_t verb, std::uint8_t) override {
    if (verb < kWill) std::abort();
  }
  void on_subnegotiation(std::uint8_t, std::span<const std::uint8_t> payload) override {
    if (payload.size() > kMaxSubnegotiation) std::abort();
  }
  Bytes data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the rest is cut into pieces.
  const std::size_t piece = bytes[0] % 7 + 1;
  std::span<const std::uint8_t> rest(bytes + 1, size - 1);

  Decoder decoder;
  Sink sink;
  OptionTable table;
  table.allow_local(kOptBinary);
  table.allow_remote(kOptComPort);
  for (std::size_t i = 0; i < rest.size(); i += piece) {
    decoder.feed(rest.subspan(i, std::min(piece, rest.size() - i)), sink);
  }
  Bytes answers;
  for (std::size_t i = 0; i + 1 < rest.size(); i += 2) table.receive(rest[i], rest[i + 1], answers);

  Bytes escaped;
  append_data(escaped, rest);
  Decoder again;
  Sink back;
  again.feed(escaped, back);
  if (back.data != Bytes(rest.begin(), rest.end())) std::abort();
  return 0;
}
