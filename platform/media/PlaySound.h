#pragma once

// Sound files played in the background. The player is SDL2_mixer, which
// decodes WAV, AIFF, Ogg Vorbis, Opus, FLAC and MP3 and mixes any number of
// sounds at once on SDL's audio device (PulseAudio, PipeWire, ALSA, ...).
//
// One player thread owns the mixer: it opens the audio device when the
// first sound comes, decodes each file and starts it. Callers only hand it
// requests, so play_sound never waits for the device, the decoder or the
// sound, unless it is asked to (background false). A machine without an
// audio device, or a file the mixer cannot decode, gives silence: the sound
// is over as soon as the player has looked at it, and nobody is told.
//
// The player thread and the audio device last until the process ends.

#include "platform/storage/entry_ref.h"
#include "platform/support/SupportDefs.h"

// Names one played sound; positive. Negative values are errors.
typedef int32 sound_handle;

// Plays the file. mix false stops every other sound first; queue true waits
// until the sounds already playing or waiting are over; background false
// returns only when this sound is over. B_BAD_VALUE for a null ref,
// B_ENTRY_NOT_FOUND when the file does not exist (checked at once, before
// anything is queued); every other failure is silence.
sound_handle play_sound(const entry_ref* soundRef, bool mix, bool queue, bool background);

// Stops a sound that is playing or still waiting. B_BAD_VALUE when the
// handle names no such sound (never issued, or already over).
status_t stop_sound(sound_handle handle);

// Waits until the sound is over (played to its end, stopped, or silent);
// B_OK at once when it already is. B_BAD_VALUE for a handle never issued.
status_t wait_for_sound(sound_handle handle);
