// A server over a temporary application folder for the console's tests: its console the publisher
// over the folder's recording console, its radio a fake that keeps every frame.
#pragma once

#include "console/ConsolePublisher.h"
#include "console/Server.h"
#include "support/FakeRadioControl.h"
#include "support/TempAppFolder.h"

namespace relvano::testing {

struct PublishedServer {
    TempAppFolder folder;
    console::ConsolePublisher publisher{folder.console, folder.dir.path()};
    FakeRadioControl* radio = nullptr; // set by the server's radio factory, so declared before it
    console::Server server{foundation::AppFolder(folder.dir.path()), folder.clock, publisher, foundation::EventPump(),
                           [this](foundation::Foundation&) {
                               auto fake = std::make_unique<FakeRadioControl>();
                               radio = fake.get();
                               return fake;
                           }};
};

} // namespace relvano::testing
