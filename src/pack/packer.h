// Run-length packer: the work file's band image into the packed stream.
#pragma once

#include "common/run_state.h"

namespace qvk {

// Reads state.work to its end and appends the packed stream, end marker
// included, to state.out. One pass, constant memory, no seek.
void pack_band_image(RunState& state);

// The same packer over any two streams; pack_band_image is this on the run
// state's work and output streams.
void pack_stream(ByteStream& input, ByteStream& output);

}  // namespace qvk
