// The demo server's protocol and data live here.
