#pragma once
// Hands the shell's own services to the interface's table of services.

// Fills the automatic-cleaning and log-in item members of ui::services()
// with AutoClean and LaunchAtLogin. Called once at the graphical start.
void wireUiServices();
