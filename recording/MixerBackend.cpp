#include "MixerBackend.h"

#include "PulseMixerBackend.h"

std::unique_ptr<MixerBackend> MixerBackend::create()
{
    // Not given up when no server answers now: a server started or restarted later is found at the next
    // request.
    return std::make_unique<PulseMixerBackend>();
}
