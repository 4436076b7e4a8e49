"""dorvik-app, and what its user does on its page."""

from .program import Program


class App(Program):
    """Starts no host beside it and checks for no update, unless `env` says otherwise."""

    def __init__(self, desktop, *arguments, executable="dorvik-app", env=None):
        env = {"DORVIK_NO_HOST": "1", "DORVIK_UPDATE_URL": "", **(env or {})}
        super().__init__(desktop, executable, *arguments, env=env)
        self.data_dir = desktop.data_dir / "dorvik-viewer"

    def quit(self):
        """Closes the window and returns the exit status."""
        self.close_window()
        return self.wait()

    def stop(self):
        if self.windows():
            self.quit()
        else:
            self.kill()
