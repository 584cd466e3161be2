// art.h --- the program's pictures, drawn in code: list and tree images, tool-strip icons, step banners.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace sm::widgets {

// Images of the main list's image list (16 × 16): 1 folder, 10 detail row, 19 file; others are plain.
QPixmap ListImage(int index);
// Tree images: 1 a folder or disk item, 2 the top item.
QPixmap TreeImage(int index);
// The trees' icons: from the desktop's icon theme where it has one, else drawn here.
enum class TreeIconKind { Computer, Disk, Partition, Folder };
QIcon TreeIcon(TreeIconKind kind);
// Icons by resource number: 128 window, 141 help, 143 save data, 146 exit, 147 load log, 178 save log.
QIcon ResourceIcon(int resource);
// The banner shown at the top left for a step picture file name ("Step1.bmp" and so on).
QPixmap BannerPicture(const QString& fileName);
// Writes every banner file into `folder`; false when one cannot be written.
bool WriteBanners(const QString& folder);

}  // namespace sm::widgets
