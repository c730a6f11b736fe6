// ButtonTouchManage: the process-wide click gate. One flag says whether a touch in progress may
// still end in a click, so that only one touch at a time produces a click; the tag is a free
// integer for whoever holds the gate.
//
// The instance is created on the first getInstance() (thread-safe) and never destroyed. Its
// fields are not synchronised: use it from the engine's main thread only.
#pragma once

class ButtonTouchManage {
 public:
  static ButtonTouchManage* getInstance();

  virtual bool getIsClickEnable() { return isClickEnable; }
  virtual void setIsClickEnable(bool enable) { isClickEnable = enable; }
  virtual int gettag() { return tag; }
  virtual void settag(int value) { tag = value; }

 private:
  ButtonTouchManage() = default;
  ButtonTouchManage(const ButtonTouchManage&) = delete;
  ButtonTouchManage& operator=(const ButtonTouchManage&) = delete;

  bool isClickEnable = false;
  int tag = -1;
};
