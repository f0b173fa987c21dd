/*
 * Asks an endpoint's audio client about a fixed grid of PCM formats and keeps the ones it takes;
 * also turns a device format into the extensible structure a machine description holds. Format()
 * builds one candidate from a row of each table, and CaptureAcceptedFormats() offers the
 * candidates one by one, storing its result after the whole grid has been answered.
 * DescribedFormat() does not use the grid: it serves callers that already hold a format from the
 * system.
 */
#include "capture/format_capture.h"

#include <vector>

#include "capture/topology_capture.h"
#include "platform/owners.h"

namespace kovra::capture {
namespace {

// The grid: channel counts with the speaker layouts drivers list for them, the common rates,
// and the sample depths as container and valid bits.
struct Layout {
    WORD channels;
    DWORD mask;
};
// Each mask has as many bits set as its row has channels (0x60F has six, for six channels); a new
// row must keep to that.
constexpr Layout kLayouts[] = {{1, 0x4}, {2, 0x3}, {4, 0x33}, {4, 0x107}, {6, 0x3F}, {6, 0x60F}, {8, 0x63F}, {8, 0xFF}};
constexpr DWORD kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000};
struct Depth {
    WORD container, valid;
};
constexpr Depth kDepths[] = {{16, 16}, {24, 24}, {32, 24}, {32, 32}};

// KSDATAFORMAT_SUBTYPE_PCM.
constexpr GUID kPcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

WAVEFORMATEXTENSIBLE Format(const Layout& layout, DWORD rate, const Depth& depth)
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = layout.channels;
    f.Format.nSamplesPerSec = rate;
    f.Format.wBitsPerSample = depth.container;
    // Frames are sized by the container, not the valid bits: six channels of 24 bits in 32 give 6
    // * 32 / 8 = 24 bytes, and 1152000 bytes a second at 48000 Hz.
    f.Format.nBlockAlign = static_cast<WORD>(layout.channels * depth.container / 8);
    f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
    f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    f.Samples.wValidBitsPerSample = depth.valid;
    f.dwChannelMask = layout.mask;
    f.SubFormat = kPcm;
    return f;
}

}  // namespace

WAVEFORMATEXTENSIBLE DescribedFormat(const WAVEFORMATEX& format)
{
    WAVEFORMATEXTENSIBLE out{};
    out.Format.nChannels = format.nChannels;
    out.Format.nSamplesPerSec = format.nSamplesPerSec;
    out.Format.wBitsPerSample = format.wBitsPerSample;
    out.Format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
    out.Format.nAvgBytesPerSec = format.nSamplesPerSec * out.Format.nBlockAlign;
    // The extensible fields take 22 bytes after the WAVEFORMATEX; with a smaller cbSize they may
    // lie outside the caller's block, so they are not read and the format is described as plain
    // PCM.
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        out.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        out.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        out.Samples.wValidBitsPerSample = extensible.Samples.wValidBitsPerSample;
        out.dwChannelMask = extensible.dwChannelMask;
        out.SubFormat = extensible.SubFormat;
    } else {
        out.Format.wFormatTag = WAVE_FORMAT_PCM;
    }
    return out;
}

void CaptureAcceptedFormats(IMMDevice* device, const std::string& where, Notes& notes, sim::EndpointDescription* endpoint)
{
    platform::ComPtr<IAudioClient> client;
    HRESULT hr = device->Activate(platform::IidOf<IAudioClient>(), CLSCTX_ALL, nullptr, client.ReceiveVoid());
    if (FAILED(hr) || !client) return;  // an endpoint that is not active has no audio client
    std::vector<WAVEFORMATEXTENSIBLE> accepted;
    size_t offered = 0;
    for (const Layout& layout : kLayouts)
        for (DWORD rate : kRates)
            for (const Depth& depth : kDepths) {
                WAVEFORMATEXTENSIBLE f = Format(layout, rate, depth);
                ++offered;
                hr = client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &f.Format, nullptr);
                if (hr == S_OK) {
                    accepted.push_back(f);
                } else if (hr != AUDCLNT_E_UNSUPPORTED_FORMAT) {
                    // An answer other than yes or "unsupported" ends the probe with nothing
                    // stored, since a partial list would make the formats not yet offered look
                    // refused.
                    notes.Refused("accepted formats", where, hr);
                    return;
                }
            }
    // The grid has 8 * 12 * 4 = 384 candidates: 383 accepted are stored as a list, 384 leave the
    // endpoint's field untouched.
    if (accepted.size() < offered) endpoint->acceptedFormats = std::move(accepted);
}

}  // namespace kovra::capture
