#pragma once

#include <QIcon>

// Small icons drawn by the app itself: no artwork is taken from elsewhere.
namespace Icons {
QIcon clock();
QIcon tools();
QIcon sheet();
QIcon clockPlus();
QIcon gear();
QIcon stop();
QIcon qrCode();
QIcon plus();
// Refresh: an arrow running round. Drawn here rather than taken from the style, whose icon is a
// picture file that would load every image format plugin at start.
QIcon reload();
} // namespace Icons
