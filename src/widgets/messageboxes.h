#pragma once
// Message boxes of the workstation: installs the sink through which every
// layer's messages and questions appear as modal boxes in Russian.
namespace zv {

class MessageBoxes {
public:
    // Call once the application object exists.
    static void install();
};

} // namespace zv
