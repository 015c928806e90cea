#pragma once

// ALSA's PCM devices as its procfs tree (normally /proc/asound) describes them.

#include "pcm_devices_alsa.hpp"

#include <string>
#include <vector>

namespace voxwatch::alsa {

// The PCM devices under an ALSA procfs tree: every cardN/pcmM{c,p}, by card, device and
// direction, with the status of each subK. Empty when the folder is missing or holds no cards.
std::vector<PcmDevice> alsaDevices(const std::string& asound);

} // namespace voxwatch::alsa
