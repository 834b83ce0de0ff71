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
} // namespace Icons
