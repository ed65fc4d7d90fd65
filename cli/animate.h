#ifndef CHROMAPLANE_CLI_ANIMATE_H
#define CHROMAPLANE_CLI_ANIMATE_H

// chromaplane-cli animate: the words after the command's name; returns the exit status.
int Animate(int argc, char** argv);

// The lines of the tool's help that describe animate.
extern const char* const AnimateUsage;

#endif
