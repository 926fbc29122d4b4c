#include "platform/media/PlaySound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/display/sdl2/SdlInit.h"
#include "platform/storage/BEntry.h"

namespace {

// SDL2_mixer is opened when the first sound is played, not linked: it
// brings fifteen libraries more than the program has anyway (its
// decoders, a MIDI synthesizer with glib and JACK's client) whose loading
// would cost each start of the program, most of which never plays a
// sound. The header gives the functions'
// types; a library that cannot be opened means silence, as no device does.
struct Mixer {
  decltype(&Mix_Init) Init = nullptr;
  decltype(&Mix_Quit) Quit = nullptr;
  decltype(&Mix_OpenAudio) OpenAudio = nullptr;
  decltype(&Mix_CloseAudio) CloseAudio = nullptr;
  decltype(&Mix_LoadWAV_RW) LoadWAV_RW = nullptr;
  decltype(&Mix_FreeChunk) FreeChunk = nullptr;
  decltype(&Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
  decltype(&Mix_HaltChannel) HaltChannel = nullptr;
  decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
  decltype(&Mix_ChannelFinished) ChannelFinished = nullptr;

  // True when the library and every function were found. The library
  // stays loaded until the process ends.
  bool Load()
  {
    void* library = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
      return false;
    auto find = [library](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      return function != nullptr;
    };
    return find(Init, "Mix_Init") && find(Quit, "Mix_Quit") && find(OpenAudio, "Mix_OpenAudio") &&
           find(CloseAudio, "Mix_CloseAudio") && find(LoadWAV_RW, "Mix_LoadWAV_RW") &&
           find(FreeChunk, "Mix_FreeChunk") && find(PlayChannelTimed, "Mix_PlayChannelTimed") &&
           find(HaltChannel, "Mix_HaltChannel") && find(AllocateChannels, "Mix_AllocateChannels") &&
           find(ChannelFinished, "Mix_ChannelFinished");
  }
};

// The player thread and what it shares with callers and with the mixer's
// audio thread. Everything under fLock is shared; the rest belongs to the
// player thread alone. The player never calls the mixer with fLock held:
// the mixer reports finished channels (ChannelDone) with its own audio lock
// held, and that report takes fLock.
class SoundPlayer {
public:
  static SoundPlayer& Get()
  {
    static SoundPlayer player;
    return player;
  }

  sound_handle Play(const std::string& path, bool mix, bool queue)
  {
    std::lock_guard<std::mutex> hold(fLock);
    if (!fThread.joinable())
      fThread = std::thread([this] { Loop(); });
    sound_handle handle = ++fLastHandle;
    fLive.insert(handle);
    fRequests.push_back({handle, path, mix, queue});
    fWake.notify_all();
    return handle;
  }

  status_t Stop(sound_handle handle)
  {
    std::lock_guard<std::mutex> hold(fLock);
    if (fLive.count(handle) == 0)
      return B_BAD_VALUE;
    fStops.push_back(handle);
    fWake.notify_all();
    return B_OK;
  }

  status_t Wait(sound_handle handle)
  {
    std::unique_lock<std::mutex> hold(fLock);
    if (handle <= 0 || handle > fLastHandle)
      return B_BAD_VALUE;
    fOver.wait(hold, [&] { return fLive.count(handle) == 0; });
    return B_OK;
  }

  ~SoundPlayer()
  {
    {
      std::lock_guard<std::mutex> hold(fLock);
      fQuit = true;
      fWake.notify_all();
    }
    if (fThread.joinable())
      fThread.join();
  }

private:
  struct Request {
    sound_handle handle;
    std::string path;
    bool mix;
    bool queue;
  };
  struct Sound {
    sound_handle handle;
    Mix_Chunk* chunk;
  };

  SoundPlayer() = default;

  static void ChannelDone(int channel)
  {
    SoundPlayer& player = Get();
    std::lock_guard<std::mutex> hold(player.fLock);
    player.fDoneChannels.push_back(channel);
    player.fWake.notify_all();
  }

  void Loop()
  {
    for (;;) {
      std::vector<Request> requests;
      std::vector<int> done;
      std::vector<sound_handle> stops;
      bool quit;
      {
        std::unique_lock<std::mutex> hold(fLock);
        fWake.wait(hold, [&] {
          return fQuit || !fRequests.empty() || !fDoneChannels.empty() || !fStops.empty();
        });
        requests.assign(fRequests.begin(), fRequests.end());
        fRequests.clear();
        done.swap(fDoneChannels);
        stops.swap(fStops);
        quit = fQuit;
      }
      for (int channel : done)
        ChannelFinished(channel);
      // Requests first: a stop may name a sound asked for in this round.
      for (Request& request : requests)
        Start(request);
      for (sound_handle handle : stops)
        StopOne(handle);
      StartQueued();
      if (quit)
        break;
    }
    Shutdown();
    // SDL keeps its error text per thread; this thread is not one of SDL's,
    // so nothing frees it unless asked.
    SDL_TLSCleanup();
  }

  // Opens the device once; false (for the whole run) when there is none.
  bool OpenAudio()
  {
    if (fAudioTried)
      return fAudioOpen;
    fAudioTried = true;
    if (!fMix.Load() || !sdl_init_subsystems(SDL_INIT_AUDIO))
      return false;
    fMix.Init(MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_OPUS);
    if (fMix.OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 1024) != 0) {
      fMix.Quit();
      sdl_quit_subsystems(SDL_INIT_AUDIO);
      return false;
    }
    fMix.ChannelFinished(&SoundPlayer::ChannelDone);
    fAudioOpen = true;
    return true;
  }

  void Start(const Request& request)
  {
    if (!OpenAudio()) {
      Finish(request.handle);
      return;
    }
    Mix_Chunk* chunk = fMix.LoadWAV_RW(SDL_RWFromFile(request.path.c_str(), "rb"), 1);
    if (chunk == nullptr) {
      Finish(request.handle);
      return;
    }
    if (!request.mix) {
      for (Sound& waiting : fQueue) {
        fMix.FreeChunk(waiting.chunk);
        Finish(waiting.handle);
      }
      fQueue.clear();
      fMix.HaltChannel(-1);
    }
    if (request.queue && (!fPlaying.empty() || !fQueue.empty())) {
      fQueue.push_back({request.handle, chunk});
      return;
    }
    StartChunk(request.handle, chunk);
  }

  // The player picks the channel itself: a channel stays ours until its
  // end has been handled here, so the mixer cannot give it to a new sound
  // while the report of the old one's end is still on its way.
  int FreeChannel()
  {
    int count = fMix.AllocateChannels(-1);
    for (int channel = 0; channel < count; ++channel) {
      if (fPlaying.count(channel) == 0)
        return channel;
    }
    // Every channel is busy: make room for as many again.
    if (fMix.AllocateChannels(count > 0 ? count * 2 : 8) <= count)
      return -1;
    return count;
  }

  void StartChunk(sound_handle handle, Mix_Chunk* chunk)
  {
    int channel = FreeChannel();
    if (channel < 0 || fMix.PlayChannelTimed(channel, chunk, 0, -1) != channel) {
      fMix.FreeChunk(chunk);
      Finish(handle);
      return;
    }
    fPlaying[channel] = {handle, chunk};
  }

  // A queued sound starts once nothing plays any more.
  void StartQueued()
  {
    if (!fPlaying.empty() || fQueue.empty())
      return;
    Sound next = fQueue.front();
    fQueue.pop_front();
    StartChunk(next.handle, next.chunk);
  }

  void ChannelFinished(int channel)
  {
    auto it = fPlaying.find(channel);
    if (it == fPlaying.end())
      return;
    Sound sound = it->second;
    fPlaying.erase(it);
    fMix.FreeChunk(sound.chunk);
    Finish(sound.handle);
  }

  void StopOne(sound_handle handle)
  {
    for (auto it = fQueue.begin(); it != fQueue.end(); ++it) {
      if (it->handle == handle) {
        fMix.FreeChunk(it->chunk);
        Finish(handle);
        fQueue.erase(it);
        return;
      }
    }
    // A halted channel reports its end through ChannelDone.
    for (const auto& [channel, sound] : fPlaying) {
      if (sound.handle == handle) {
        fMix.HaltChannel(channel);
        return;
      }
    }
  }

  void Finish(sound_handle handle)
  {
    std::lock_guard<std::mutex> hold(fLock);
    fLive.erase(handle);
    fOver.notify_all();
  }

  void Shutdown()
  {
    for (Sound& waiting : fQueue) {
      fMix.FreeChunk(waiting.chunk);
      Finish(waiting.handle);
    }
    fQueue.clear();
    if (!fAudioOpen)
      return;
    fMix.ChannelFinished(nullptr);
    fMix.HaltChannel(-1);
    for (const auto& [channel, sound] : fPlaying) {
      fMix.FreeChunk(sound.chunk);
      Finish(sound.handle);
    }
    fPlaying.clear();
    fMix.CloseAudio();
    fMix.Quit();
    sdl_quit_subsystems(SDL_INIT_AUDIO);
  }

  std::mutex fLock;
  std::condition_variable fWake;  // work for the player thread
  std::condition_variable fOver;  // a sound is over
  std::thread fThread;
  bool fQuit = false;
  sound_handle fLastHandle = 0;
  std::set<sound_handle> fLive;  // issued and not over yet
  std::deque<Request> fRequests;
  std::vector<int> fDoneChannels;
  std::vector<sound_handle> fStops;

  // The player thread's own.
  Mixer fMix;
  bool fAudioTried = false;
  bool fAudioOpen = false;
  std::map<int, Sound> fPlaying;  // by mixer channel
  std::deque<Sound> fQueue;
};

}  // namespace

sound_handle play_sound(const entry_ref* soundRef, bool mix, bool queue, bool background)
{
  if (soundRef == nullptr)
    return B_BAD_VALUE;
  BEntry entry(soundRef);
  struct stat st;
  if (entry.InitCheck() != B_OK || stat(entry.FullPath().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return B_ENTRY_NOT_FOUND;
  SoundPlayer& player = SoundPlayer::Get();
  sound_handle handle = player.Play(entry.FullPath(), mix, queue);
  if (!background)
    player.Wait(handle);
  return handle;
}

status_t stop_sound(sound_handle handle)
{
  return SoundPlayer::Get().Stop(handle);
}

status_t wait_for_sound(sound_handle handle)
{
  return SoundPlayer::Get().Wait(handle);
}
