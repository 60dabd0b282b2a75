#pragma once
// Decoding an encoded clip held in memory piece by piece: libsndfile recognises it from its
// bytes and decodes it straight from memory, so no file is ever written and a clip is never
// decoded whole up front. WAV, FLAC, Ogg Vorbis and MP3 are taken, with or without a tag in
// front; any other format, and data that does not decode, is refused.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmarox {

class ClipDecoder {
  public:
    // Reads only as much of the clip as it takes to accept it; owns the bytes from then on. A
    // clip with more than `max_channels` channels is delivered mixed down to one.
    static std::expected<ClipDecoder, std::string> open(std::vector<std::uint8_t> clip, int max_channels);

    ClipDecoder(ClipDecoder&&) noexcept;
    ClipDecoder& operator=(ClipDecoder&&) noexcept;
    ~ClipDecoder();

    // The channels delivered.
    int channels() const;
    int sample_rate() const;
    // Decodes up to out.size() / channels() frames as interleaved floats; 0 at the end.
    std::size_t read(std::span<float> out);

  private:
    struct State;
    explicit ClipDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace velmarox
