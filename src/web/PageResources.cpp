#include "PageResources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE declares a function of the global namespace: it is called from one here.
static void initPageResources() {
    Q_INIT_RESOURCE(page);
}

namespace relvano::web {

void loadPageResources() {
    static const bool loaded = (initPageResources(), true);
    (void)loaded;
}

} // namespace relvano::web
