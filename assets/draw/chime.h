#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// The start-up sound: three soft bell notes rising through a major chord.
namespace Chime {

constexpr int kSampleRate = 22050;

std::vector<std::int16_t> Synthesise();
// A RIFF/WAVE file: one channel of 16-bit PCM at the given rate.
QByteArray ToWav(const std::vector<std::int16_t>& samples, int sampleRate);

}  // namespace Chime
