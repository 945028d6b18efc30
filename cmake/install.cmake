# Install rules and the Debian package (filled in below).
