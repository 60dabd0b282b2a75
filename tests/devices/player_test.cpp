#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "devices/clip_decoder.hpp"
#include "devices/player.hpp"
#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::TempDir;

std::vector<std::uint8_t> clip_bytes(const std::string& name) {
    const std::string text = testing::read_file(std::string(VELMAROX_FIXTURES_DIR) + "/audio/" + name);
    return {text.begin(), text.end()};
}

// The samples of a mono fixture as libsndfile decodes it.
std::vector<float> decoded(const std::string& name) {
    SF_INFO info{};
    const std::string path = std::string(VELMAROX_FIXTURES_DIR) + "/audio/" + name;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    samples.resize(static_cast<std::size_t>(sf_readf_float(file, samples.data(), info.frames)));
    sf_close(file);
    return samples;
}

// A player thread writing what it plays to a file through SDL's disk driver, faster than real
// time; the output is 44.1 kHz stereo float, so a mono clip appears as equal pairs.
class DiskPlayer {
public:
    explicit DiskPlayer(const char* driver = "disk") {
        ::setenv("SDL_AUDIODRIVER", driver, 1);
        ::setenv("SDL_DISKAUDIOFILE", output_path().c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "5", 1);
        auto [sender, receiver] = make_player_channel();
        sender_.emplace(std::move(sender));
        thread_ = std::async(std::launch::async, run_player, std::move(receiver));
    }
    ~DiskPlayer() {
        sender_.reset();
        thread_.wait();
    }

    bool send(PlayerCommand message) { return sender_->send(std::move(message)).has_value(); }
    void replace_with(const std::string& clip) {
        send(player_message::Pause{});
        send(player_message::Clear{});
        send(player_message::Play{clip_bytes(clip)});
    }
    bool ended_within(std::chrono::milliseconds limit) { return thread_.wait_for(limit) == std::future_status::ready; }

    // The left channel of everything written so far; checks each frame is an equal pair.
    std::vector<float> output() const {
        const std::string bytes = testing::read_file(output_path());
        std::vector<float> frames(bytes.size() / (2 * sizeof(float)));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            float pair[2];
            std::memcpy(pair, bytes.data() + i * sizeof pair, sizeof pair);
            EXPECT_EQ(pair[0], pair[1]);
            frames[i] = pair[0];
        }
        return frames;
    }

    // Waits until the output holds `expected` whole, or a few seconds have passed.
    bool heard_whole(const std::vector<float>& expected) const {
        for (int i = 0; i < 500; ++i) {
            if (contains(output(), expected)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    static bool contains(const std::vector<float>& haystack, const std::vector<float>& needle) {
        return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
    }

private:
    std::string output_path() const { return (dir_ / "out.raw").string(); }
    TempDir dir_;
    std::optional<PlayerSender> sender_;
    std::future<void> thread_;
};

TEST(Player, EachFormatComesOutSampleExact) {
    for (const char* clip : {"tone440.wav", "tone660.flac", "tone880.ogg", "tone550.mp3"}) {
        SCOPED_TRACE(clip);
        DiskPlayer player;
        const auto expected = decoded(clip);
        ASSERT_GT(expected.size(), 10000u);
        player.replace_with(clip);
        EXPECT_TRUE(player.heard_whole(expected));
    }
}

TEST(Player, RecognisesClipsByTheirBytesInOrder) {
    const std::vector<std::pair<std::string, std::optional<ClipFormat>>> cases{
        {"RIFF\x10\0\0\0WAVEfmt "s, ClipFormat::Wav},
        {"RIFF\x10\0\0\0AVI LIST"s, std::nullopt},
        {"fLaC\0\0\0\x22"s, ClipFormat::Flac},
        {"OggS\0\x02"s + std::string(22, '\0') + "\x01vorbis"s, ClipFormat::OggVorbis},
        {"OggS\0\x02"s + std::string(22, '\0') + "OpusHead"s, std::nullopt},
        {"ID3\x04\0\0"s, ClipFormat::Mp3},
        {"\xFF\xFB\x50\xC4"s, ClipFormat::Mp3},
        {"\xFF\x0F"s, std::nullopt},
        {""s, std::nullopt},
    };
    for (const auto& [bytes, format] : cases) {
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        EXPECT_EQ(sniff_clip_format(data), format) << bytes;
    }
}

TEST(Player, OnlyTheLatestOfTwoPlaysIsHeardToItsEnd) {
    DiskPlayer player;
    player.replace_with("tone440.wav");
    player.replace_with("tone660.flac");
    EXPECT_TRUE(player.heard_whole(decoded("tone660.flac")));
    EXPECT_FALSE(DiskPlayer::contains(player.output(), decoded("tone440.wav")));
}

TEST(Player, PauseHoldsTheSoundAndResumeGoesOnWhereItStopped) {
    DiskPlayer player;
    const auto expected = decoded("long330.wav");
    player.replace_with("long330.wav");
    for (int i = 0; i < 5000 && std::ranges::count_if(player.output(), [](float s) { return s != 0; }) == 0; ++i)
        std::this_thread::sleep_for(1ms);
    player.send(player_message::Pause{});
    std::this_thread::sleep_for(100ms);
    player.send(player_message::Resume{});
    ASSERT_TRUE(player.heard_whole({expected.end() - 100, expected.end()}));

    const auto output = player.output();
    const auto first = std::ranges::find_if(output, [](float s) { return s != 0; });
    const auto last = std::ranges::find_if(output.rbegin(), output.rend(), [](float s) { return s != 0; }).base();
    const std::vector<float> sound(first, last);
    std::vector<float> without_silence;
    std::ranges::copy_if(sound, std::back_inserter(without_silence), [](float s) { return s != 0; });
    EXPECT_EQ(without_silence, expected);
    // The pause shows as a stretch of silence inside the clip.
    EXPECT_GT(sound.size(), expected.size() + 2048);
}

TEST(Player, ClearOnAnEmptyQueueThenPlayPlaysTheClip) {
    DiskPlayer player;
    ASSERT_TRUE(player.send(player_message::Clear{}));
    ASSERT_TRUE(player.send(player_message::Play{clip_bytes("tone440.wav")}));
    EXPECT_TRUE(player.heard_whole(decoded("tone440.wav")));
}

TEST(Player, ClipNoDecoderAcceptsEndsThePlayer) {
    for (const std::string& garbage : {""s, "not a sound file at all"s, "RIFF\x10\0\0\0WAVEtruncated"s}) {
        SCOPED_TRACE(garbage);
        DiskPlayer player;
        ASSERT_TRUE(player.send(player_message::Play{{garbage.begin(), garbage.end()}}));
        ASSERT_TRUE(player.ended_within(5s));
        EXPECT_FALSE(player.send(player_message::Play{clip_bytes("tone440.wav")}));
    }
}

TEST(Player, NoAudioOutputEndsThePlayerAndSendsFail) {
    DiskPlayer player("no-such-driver");
    ASSERT_TRUE(player.ended_within(5s));
    EXPECT_FALSE(player.send(player_message::Pause{}));
}

TEST(Player, StopEndsThePlayer) {
    DiskPlayer player;
    ASSERT_TRUE(player.send(player_message::Stop{}));
    ASSERT_TRUE(player.ended_within(5s));
    EXPECT_FALSE(player.send(player_message::Resume{}));
}

}  // namespace
}  // namespace velmarox
