// Connects the main window's buttons to the server: generation with its question, download and
// broadcast through the download console, resending the failed tables of the chosen grid rows, and
// update of the ticked PDAs with the tables that changed.
#pragma once

namespace relvano::console {
class Server;
}

namespace relvano::app {

class MainWindow;

// Both must outlive the connections (they end with whichever is destroyed first).
void connectWindow(MainWindow& window, console::Server& server);

} // namespace relvano::app
