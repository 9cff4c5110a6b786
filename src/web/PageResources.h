// The page's files, compiled in as Qt resources below :/relvano/page/.
#pragma once

namespace relvano::web {

// Registers them; a static library's resources are not registered by themselves. Any number of calls.
void loadPageResources();

} // namespace relvano::web
