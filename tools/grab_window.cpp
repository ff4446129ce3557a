// tarvonel_grab WINDOW-ID OUTPUT.png: saves what an X11 window shows (its
// id as xwininfo or xdotool print it, decimal or 0x hex) as a PNG image.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tarvonel_grab WINDOW-ID OUTPUT.png\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const WId id = static_cast<WId>(std::strtoull(argv[1], nullptr, 0));
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr || id == 0) {
    std::fprintf(stderr, "tarvonel_grab: no screen or no window\n");
    return 1;
  }
  const QPixmap shot = screen->grabWindow(id);
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "tarvonel_grab: cannot grab window %s\n", argv[1]);
    return 1;
  }
  return 0;
}
