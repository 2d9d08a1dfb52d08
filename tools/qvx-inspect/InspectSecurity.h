#pragma once
// qvx-inspect --security: the sandbox a movie runs in and the trust answer for its path,
// under this machine's configuration and trust files.

class Movie;

// The origin is the file's own "file://" URL unless `fromUrl` names another.
void PrintSecurity(const Movie& movie, const char* path, const char* fromUrl);
