// CShowBmpObject: draws a task's preview picture into an area of a canvas, as large as fits with its
// proportions kept, and remembers where it landed so that the task image view keeps that rectangle with
// the task. The picture is read anew on every draw; no pixels are held between draws.
#pragma once

#include <string>

#include "ui/canvas.h"
#include "ui/types.h"

class CShowBmpObject {
 public:
  CShowBmpObject() = default;

  // 0 when path equals the stored one (exact comparison), else stores it and returns 1.
  int SetBmpFile(const std::string& path);
  const std::string& BmpFile() const { return m_strBmpFile; }

  // 1 when the picture was drawn into the area (x, y, w, h); 0 when it was not, with at most the outer
  // frame drawn. The outer frame lies 10 pixels around the area, the border around the picture.
  int Draw(ui::Canvas& dc, int x, int y, int w, int h, bool bOuterFrame, bool bBorder);

  // Where the last successful draw put the picture; (-1, -1, 0, 0) before any.
  const ui::Rect& PictureRect() const { return m_rcPicture; }

  static constexpr ui::Color kFramePen{102, 102, 102};

 private:
  ui::Rect m_rcPicture{-1, -1, 0, 0};
  std::string m_strBmpFile;
};
