#pragma once

#include <QString>

#include <functional>

// Plays a sound file in the background and returns at once; a missing or unplayable
// file gives the desktop's default event sound. The result is not reported.
void PlaySoundAsync(const QString& path);

// Where play requests go instead of the desktop's sound service, while set; lets a
// test see what was asked without a speaker.
void SetSoundRequestSink(std::function<void(const QString& path)> sink);
