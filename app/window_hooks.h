#pragma once
// The window's answers to the hooks of the libraries below it that no single window class owns: the
// drill options' first new D code for tool apertures, and the view's pointer rule around popup menus.

void install_window_hooks();
