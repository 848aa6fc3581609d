// Where the .glb writer puts its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex {

// Where the .glb bytes go, in order.
class GlbOutput {
 public:
  virtual void write(const std::uint8_t* data, std::size_t size) = 0;
  // The most bytes the file may hold: its length fields are 32 bits.
  virtual std::uint64_t sizeLimit() const { return GLB_SIZE_LIMIT; }
  // The file as a stop names it.
  virtual std::string name() const { return std::string(); }

  static constexpr std::uint64_t GLB_SIZE_LIMIT = 0xFFFFFFFFu;

 protected:
  ~GlbOutput() = default;
};

// What a .glb that would pass GlbOutput::sizeLimit() stops with, before a
// byte of it is written (status 4): "Could not write the glTF file: NAME:
// larger than 4 GiB, the format's limit".
inline constexpr const char* GLB_TOO_LARGE = "larger than 4 GiB, the format's limit";

}  // namespace korvex
