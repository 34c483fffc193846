#pragma once

// The sound module: plays through the desktop's sound service (libcanberra), which
// brings its decoders with it; the program loads it on the first sound.
inline constexpr const char* kSoundModuleFile = "quintavo-sound.so";
inline constexpr const char* kSoundModuleEntry = "quintavo_play_sound";

// Plays the file, or the desktop's default event sound when the file is missing or
// cannot be played; returns at once.
extern "C" void quintavo_play_sound(const char* path);
