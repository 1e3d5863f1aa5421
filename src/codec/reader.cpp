#include "codec/reader.hpp"

#include <stdexcept>

namespace tolvane::codec {

void ByteReader::Need(std::size_t n) const {
  if (n > Remaining()) {
    throw std::out_of_range("ByteReader: " + std::to_string(n) + " bytes wanted at offset " +
                            std::to_string(pos_) + ", " + std::to_string(Remaining()) + " left");
  }
}

std::uint8_t ByteReader::U8() {
  Need(1);
  return static_cast<std::uint8_t>(data_[pos_++]);
}

std::uint16_t ByteReader::U16() {
  Need(2);
  auto v = static_cast<std::uint16_t>((static_cast<unsigned char>(data_[pos_]) << 8) |
                                      static_cast<unsigned char>(data_[pos_ + 1]));
  pos_ += 2;
  return v;
}

std::uint32_t ByteReader::U32() {
  Need(4);
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(data_[pos_ + i]);
  pos_ += 4;
  return v;
}

std::string_view ByteReader::Bytes(std::size_t n) {
  Need(n);
  std::string_view v = data_.substr(pos_, n);
  pos_ += n;
  return v;
}

std::string_view ByteReader::ByteLenString() {
  Need(1);
  std::size_t n = static_cast<unsigned char>(data_[pos_]);
  Need(1 + n);
  pos_ += 1;
  return Bytes(n);
}

std::string_view ByteReader::WordLenString() {
  Need(2);
  std::size_t n = (static_cast<std::size_t>(static_cast<unsigned char>(data_[pos_])) << 8) |
                  static_cast<unsigned char>(data_[pos_ + 1]);
  Need(2 + n);
  pos_ += 2;
  return Bytes(n);
}

std::string_view ByteReader::Rest() {
  std::string_view v = Peek();
  pos_ = data_.size();
  return v;
}

void ByteReader::Skip(std::size_t n) {
  Need(n);
  pos_ += n;
}

}  // namespace tolvane::codec
