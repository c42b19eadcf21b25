#pragma once

#include <QString>

/*
    The optional light image editor that comes as a separate installation.
    On Windows its installer registers it under the system's "App Paths";
    elsewhere it is the executable "CorvaneImageEditLite" on the PATH.
*/
namespace LightImageEditor {

// The editor's executable, or empty when it is not installed.
QString path();

} // namespace LightImageEditor
