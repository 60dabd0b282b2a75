#include "devices/clip_decoder.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

namespace velmarox {
namespace {

// The clip as libsndfile's virtual I/O sees it: read-only bytes and a position.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    sf_count_t position = 0;

    sf_count_t size() const { return static_cast<sf_count_t>(bytes.size()); }
};

MemoryFile& memory(void* user_data) {
    return *static_cast<MemoryFile*>(user_data);
}

sf_count_t memory_length(void* user_data) {
    return memory(user_data).size();
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* user_data) {
    auto& file = memory(user_data);
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target += file.position;
    if (whence == SEEK_END) target += file.size();
    if (target < 0 || target > file.size()) return -1;
    file.position = target;
    return target;
}

sf_count_t memory_read(void* destination, sf_count_t count, void* user_data) {
    auto& file = memory(user_data);
    const sf_count_t n = std::clamp<sf_count_t>(file.size() - file.position, 0, count);
    // An empty clip has no buffer at all, and memcpy may not be given a null pointer even for
    // no bytes.
    if (n > 0) std::memcpy(destination, file.bytes.data() + file.position, static_cast<std::size_t>(n));
    file.position += n;
    return n;
}

sf_count_t memory_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memory_tell(void* user_data) {
    return memory(user_data).position;
}

SF_VIRTUAL_IO memory_io{memory_length, memory_seek, memory_read, memory_write, memory_tell};

// libsndfile reads more formats than the four clips come in (AIFF, Opus, ...); those stay refused.
bool is_clip_format(const SF_INFO& info) {
    switch (info.format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_FLAC:
        case SF_FORMAT_MPEG:
            return true;
        case SF_FORMAT_OGG:
            return (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS;
        default:
            return false;
    }
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

struct ClipDecoder::State {
    // Declared first so it outlives the decoder that reads from it.
    MemoryFile memory;
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file;
    // Set when the clip is mixed down: its frames with every channel, before mixing.
    std::optional<std::vector<float>> all_channels;
};

ClipDecoder::ClipDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
ClipDecoder::ClipDecoder(ClipDecoder&&) noexcept = default;
ClipDecoder& ClipDecoder::operator=(ClipDecoder&&) noexcept = default;
ClipDecoder::~ClipDecoder() = default;

std::expected<ClipDecoder, std::string> ClipDecoder::open(std::vector<std::uint8_t> clip, int max_channels) {
    auto state = std::make_unique<State>();
    state->memory.bytes = std::move(clip);
    state->file.reset(sf_open_virtual(&memory_io, SFM_READ, &state->info, &state->memory));
    if (!state->file) return std::unexpected(std::string(sf_strerror(nullptr)));
    if (!is_clip_format(state->info)) return std::unexpected("not a WAV, FLAC, Ogg Vorbis or MP3 file");
    if (state->info.channels <= 0 || state->info.samplerate <= 0)
        return std::unexpected("the clip names no channels or no sample rate");
    // Beyond what the output can convert, the channels have no layout anyone agrees on: every
    // channel counts alike.
    if (state->info.channels > max_channels) state->all_channels.emplace();
    return ClipDecoder(std::move(state));
}

int ClipDecoder::channels() const {
    return state_->all_channels ? 1 : state_->info.channels;
}

int ClipDecoder::sample_rate() const {
    return state_->info.samplerate;
}

std::size_t ClipDecoder::read(std::span<float> out) {
    const auto frames = out.size() / static_cast<std::size_t>(channels());
    if (!state_->all_channels) {
        const sf_count_t got = sf_readf_float(state_->file.get(), out.data(), static_cast<sf_count_t>(frames));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    const auto source_channels = static_cast<std::size_t>(state_->info.channels);
    auto& wide = *state_->all_channels;
    wide.resize(frames * source_channels);
    const sf_count_t got = sf_readf_float(state_->file.get(), wide.data(), static_cast<sf_count_t>(frames));
    if (got <= 0) return 0;
    for (std::size_t frame = 0; frame < static_cast<std::size_t>(got); ++frame) {
        const auto first = wide.begin() + static_cast<std::ptrdiff_t>(frame * source_channels);
        out[frame] = std::accumulate(first, first + static_cast<std::ptrdiff_t>(source_channels), 0.0f) /
                     static_cast<float>(source_channels);
    }
    return static_cast<std::size_t>(got);
}

}  // namespace velmarox
