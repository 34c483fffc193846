/*
 * Computes a short sound and wraps it as a WAV file in memory. Synthesise sums the notes at each
 * sample time, with NoteAt shaping their start and decay and Tail fading the end, then scales the
 * whole to a fixed peak. ToWav writes header and samples through PutLittleEndian, so the bytes do
 * not depend on the machine's byte order.
 */
#include "chime.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Chime {

namespace {

constexpr double kLengthSeconds = 1.3;
constexpr double kPeakLevel = 0.45;

struct Note {
    double start;
    double frequency;
    double loudness;
};

// C6, E6 and G6.
constexpr Note kNotes[] = {{0.00, 1046.50, 1.00}, {0.11, 1318.51, 0.85}, {0.22, 1567.98, 0.80}};

struct Partial {
    double ratio;
    double weight;
    double decay;  // seconds for the partial to fall to 1/e
};

// A nearly harmonic series with a faint stretched partial gives a glass-bell colour
// without the clang of a real bell's minor-third overtone.
constexpr Partial kPartials[] = {{1.0, 1.00, 0.42}, {2.0, 0.30, 0.20}, {3.0, 0.10, 0.12}, {4.07, 0.05, 0.08}};

// A note is silent before its start, rises over 4 ms along half a cosine (0.5 at 2 ms), then
// decays partial by partial. The highest partial, 1567.98 × 4.07 ≈ 6382 Hz, stays below half the
// sample rate, 11025 Hz, and so does not alias.
double NoteAt(const Note& note, double time)
{
    const double since = time - note.start;
    if (since < 0.0)
        return 0.0;
    constexpr double kAttack = 0.004;
    const double attack = since < kAttack ? 0.5 - 0.5 * std::cos(std::numbers::pi * since / kAttack) : 1.0;
    double value = 0.0;
    for (const Partial& partial : kPartials)
        value += partial.weight * std::exp(-since / partial.decay) *
                 std::sin(2.0 * std::numbers::pi * note.frequency * partial.ratio * since);
    return note.loudness * attack * value;
}

// The last 80 ms fade to silence so that the sound ends without a click.
double Tail(double time)
{
    constexpr double kFade = 0.08;
    const double left = kLengthSeconds - time;
    // With 0.04 s left the factor is 0.5.
    return left >= kFade ? 1.0 : std::max(0.0, left / kFade);
}

void PutLittleEndian(QByteArray& bytes, std::uint32_t value, int size)
{
    // Lowest byte first: 22050, or 0x5622, in four bytes gives 22 56 00 00.
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

}  // namespace

std::vector<std::int16_t> Synthesise()
{
    const int count = static_cast<int>(kLengthSeconds * kSampleRate);
    std::vector<double> wave(static_cast<size_t>(count));
    double peak = 0.0;
    for (int i = 0; i < count; ++i) {
        const double time = static_cast<double>(i) / kSampleRate;
        double value = 0.0;
        for (const Note& note : kNotes)
            value += NoteAt(note, time);
        value *= Tail(time);
        wave[static_cast<size_t>(i)] = value;
        peak = std::max(peak, std::abs(value));
    }
    std::vector<std::int16_t> samples;
    samples.reserve(wave.size());
    // Needs a second pass, since the peak is known only after the first; the loudest sample lands
    // at 0.45 × 32767, about 14745 in size.
    for (double value : wave)
        samples.push_back(static_cast<std::int16_t>(std::lround(value / peak * kPeakLevel * 32767.0)));
    return samples;
}

QByteArray ToWav(const std::vector<std::int16_t>& samples, int sampleRate)
{
    constexpr std::uint32_t kChannels = 1;
    constexpr std::uint32_t kBitsPerSample = 16;
    constexpr std::uint32_t kBlockAlign = kChannels * kBitsPerSample / 8;
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * kBlockAlign);
    QByteArray wav;
    wav.append("RIFF");
    // Counts the bytes after this field: 4 for WAVE, 24 for the format chunk, 8 for the data
    // header, then the samples.
    PutLittleEndian(wav, 36 + dataSize, 4);
    wav.append("WAVE");
    wav.append("fmt ");
    PutLittleEndian(wav, 16, 4);
    PutLittleEndian(wav, 1, 2);  // PCM
    PutLittleEndian(wav, kChannels, 2);
    PutLittleEndian(wav, static_cast<std::uint32_t>(sampleRate), 4);
    PutLittleEndian(wav, static_cast<std::uint32_t>(sampleRate) * kBlockAlign, 4);
    PutLittleEndian(wav, kBlockAlign, 2);
    PutLittleEndian(wav, kBitsPerSample, 2);
    wav.append("data");
    PutLittleEndian(wav, dataSize, 4);
    for (std::int16_t sample : samples)
        PutLittleEndian(wav, static_cast<std::uint16_t>(sample), 2);
    return wav;
}

}  // namespace Chime
