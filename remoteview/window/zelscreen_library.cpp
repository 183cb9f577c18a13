// libzelscreen.so: the remote view control's library. It holds the display-
// order stream, the caches, the surfaces and the screen window; the
// control's exported interface is added with the control itself.
