// Sounds played through SDL's disk driver, which writes what the mixer sends
// to the device into a file at the pace of a real device, and through no
// device at all.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/media/PlaySound.h"
#include "tests/platform/storage/TempFolder.h"

namespace {

// SDL keeps the driver it opened first for the whole process.
bool UseDriver(const char* driver)
{
  static std::string chosen;
  if (chosen.empty()) {
    chosen = driver;
    setenv("SDL_AUDIODRIVER", driver, 1);
  }
  return chosen == driver;
}

#define REQUIRE_DRIVER(name) \
  if (!UseDriver(name)) \
    GTEST_SKIP() << "needs the " name " audio driver in a fresh process (run under CTest)"

void PutLE(std::string* out, uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A mono 16-bit WAV file of a 440 Hz square wave.
std::string SquareWave(double seconds, int rate = 8000)
{
  uint32_t frames = static_cast<uint32_t>(seconds * rate);
  std::string data;
  for (uint32_t i = 0; i < frames; ++i)
    PutLE(&data, static_cast<uint16_t>((i * 880 / rate) % 2 == 0 ? 12000 : -12000), 2);
  std::string wav = "RIFF";
  PutLE(&wav, 36 + static_cast<uint32_t>(data.size()), 4);
  wav += "WAVEfmt ";
  PutLE(&wav, 16, 4);
  PutLE(&wav, 1, 2);  // PCM
  PutLE(&wav, 1, 2);  // mono
  PutLE(&wav, rate, 4);
  PutLE(&wav, rate * 2, 4);
  PutLE(&wav, 2, 2);
  PutLE(&wav, 16, 2);
  wav += "data";
  PutLE(&wav, static_cast<uint32_t>(data.size()), 4);
  return wav + data;
}

class SoundTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(fTemp.Valid()); }

  entry_ref File(const std::string& name, const std::string& bytes)
  {
    std::ofstream(fTemp / name, std::ios::binary) << bytes;
    return entry_ref(fTemp.Path(), name);
  }

  // The samples the disk driver has written so far.
  std::vector<int16_t> DeviceOutput()
  {
    std::ifstream in(fTemp / "device.raw", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy(bytes.data(), bytes.data() + samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
  }

  void UseDiskDevice() { setenv("SDL_DISKAUDIOFILE", (fTemp / "device.raw").c_str(), 1); }

  TempFolder fTemp;
};

int LoudSamples(const std::vector<int16_t>& samples)
{
  int loud = 0;
  for (int16_t s : samples)
    loud += s > 1000 || s < -1000;
  return loud;
}

}  // namespace

TEST_F(SoundTest, PlaysForRealWithoutHoldingTheCaller)
{
  REQUIRE_DRIVER("disk");
  UseDiskDevice();
  entry_ref longSound = File("long.wav", SquareWave(60));
  entry_ref shortSound = File("short.wav", SquareWave(0.25));

  // A minute of sound: the call is back long before it could be over.
  sound_handle minute = play_sound(&longSound, true, false, true);
  ASSERT_GT(minute, 0);
  EXPECT_EQ(stop_sound(minute), B_OK);
  EXPECT_EQ(wait_for_sound(minute), B_OK);
  EXPECT_EQ(stop_sound(minute), B_BAD_VALUE) << "a stopped sound is over";

  // In the foreground the call returns once the sound has been played,
  // and what the device got is the wave.
  sound_handle quarter = play_sound(&shortSound, true, false, false);
  ASSERT_GT(quarter, 0);
  EXPECT_EQ(stop_sound(quarter), B_BAD_VALUE);
  EXPECT_EQ(wait_for_sound(quarter), B_OK);
  EXPECT_GT(LoudSamples(DeviceOutput()), 44100 / 10) << "the device received no sound";
}

TEST_F(SoundTest, MixQueueAndStopDecideWhichSoundsPlay)
{
  REQUIRE_DRIVER("disk");
  UseDiskDevice();
  entry_ref longSound = File("long.wav", SquareWave(60));
  entry_ref shorter = File("shorter.wav", SquareWave(0.1));
  entry_ref shortSound = File("short.wav", SquareWave(0.25));

  // Mixed: both play; the short one ends first and the long one goes on.
  sound_handle background = play_sound(&longSound, true, false, true);
  ASSERT_GT(background, 0);
  ASSERT_GT(play_sound(&shortSound, true, false, false), 0);
  EXPECT_EQ(stop_sound(background), B_OK) << "mixing stopped the other sound";
  wait_for_sound(background);

  // Not mixed: the new sound stops the others.
  background = play_sound(&longSound, true, false, true);
  ASSERT_GT(background, 0);
  ASSERT_GT(play_sound(&shortSound, false, false, false), 0);
  EXPECT_EQ(stop_sound(background), B_BAD_VALUE) << "a sound that does not mix left the other playing";

  // Queued: waits behind the minute while a mixed quarter second plays
  // and ends, though it is shorter and came first; it starts once the
  // minute is stopped.
  background = play_sound(&longSound, true, false, true);
  sound_handle queued = play_sound(&shorter, true, true, true);
  ASSERT_GT(queued, 0);
  ASSERT_GT(play_sound(&shortSound, true, false, false), 0);
  EXPECT_EQ(stop_sound(queued), B_OK) << "the queued sound did not wait";
  EXPECT_EQ(wait_for_sound(queued), B_OK);
  queued = play_sound(&shorter, true, true, true);
  EXPECT_EQ(stop_sound(background), B_OK);
  EXPECT_EQ(wait_for_sound(queued), B_OK);
}

TEST_F(SoundTest, BadFilesAreSilentAndBadArgumentsAreRefusedAtOnce)
{
  REQUIRE_DRIVER("disk");
  UseDiskDevice();
  EXPECT_EQ(play_sound(nullptr, true, false, true), B_BAD_VALUE);
  entry_ref missing(fTemp.Path(), "missing.wav");
  EXPECT_EQ(play_sound(&missing, true, false, true), B_ENTRY_NOT_FOUND);
  entry_ref folder(fTemp.Path(), ".");
  EXPECT_EQ(play_sound(&folder, true, false, true), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(wait_for_sound(0), B_BAD_VALUE);
  EXPECT_EQ(wait_for_sound(1 << 30), B_BAD_VALUE);
  EXPECT_EQ(stop_sound(1 << 30), B_BAD_VALUE);

  std::string wave = SquareWave(0.5);
  std::string header = wave.substr(0, 44);
  std::string lyingSize = header;
  lyingSize[40] = lyingSize[41] = lyingSize[42] = '\xFF';  // a data chunk far past the end
  std::string noise;
  for (int i = 0; i < 4096; ++i)
    noise.push_back(static_cast<char>((i * 7919) >> 3));
  const struct {
    const char* name;
    std::string bytes;
  } kFiles[] = {
    {"empty.wav", ""},
    {"text.wav", "not a sound at all\n"},
    {"header-only.wav", header},
    {"truncated.wav", wave.substr(0, wave.size() / 3)},
    {"lying-size.wav", lyingSize + wave.substr(44, 1000)},
    {"noise.wav", noise},
    {"broken.ogg", "OggS" + noise},
    {"broken.flac", "fLaC" + noise},
    {"broken.mp3", "ID3\x03" + noise},
  };
  for (const auto& file : kFiles) {
    SCOPED_TRACE(file.name);
    entry_ref ref = File(file.name, file.bytes);
    sound_handle handle = play_sound(&ref, true, false, false);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(wait_for_sound(handle), B_OK);
  }
}

TEST_F(SoundTest, WithoutAnAudioDeviceEverySoundIsOverAtOnce)
{
  REQUIRE_DRIVER("no-such-driver");
  entry_ref longSound = File("long.wav", SquareWave(60));
  // Were it played, the minute would outlast the test's time-out.
  sound_handle first = play_sound(&longSound, true, false, false);
  ASSERT_GT(first, 0);
  EXPECT_EQ(stop_sound(first), B_BAD_VALUE);
  sound_handle second = play_sound(&longSound, true, true, true);
  ASSERT_GT(second, 0);
  EXPECT_EQ(wait_for_sound(second), B_OK);
}
