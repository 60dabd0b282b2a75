#pragma once
// Recognising an encoded clip held in memory and decoding it piece by piece: WAV, FLAC, Ogg
// Vorbis and MP3, recognised from their bytes in that order and decoded by libsndfile straight
// from memory, so no file is ever written and a clip is never decoded whole up front.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmarox {

enum class ClipFormat { Wav, Flac, OggVorbis, Mp3 };

// The first format whose signature the bytes carry, in the order WAV, FLAC, Ogg Vorbis, MP3.
std::optional<ClipFormat> sniff_clip_format(std::span<const std::uint8_t> bytes);

class ClipDecoder {
public:
    // Reads only as much of the clip as it takes to accept it; owns the bytes from then on.
    static std::expected<ClipDecoder, std::string> open(std::vector<std::uint8_t> clip);

    ClipDecoder(ClipDecoder&&) noexcept;
    ClipDecoder& operator=(ClipDecoder&&) noexcept;
    ~ClipDecoder();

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
