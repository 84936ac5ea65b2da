// The running extremes that every sampled-trace reader keeps per channel.
#pragma once

namespace ovn {

// ChannelMin of channels 0..3 := kExtremeStart, ChannelMax := -kExtremeStart.
void ResetChannelExtremes();

}  // namespace ovn
