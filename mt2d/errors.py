"""The one exception the command-line front end reports as a user error."""


class Mt2dError(Exception):
    """A problem with the user's input or files: the message says what and where."""


class FileProblem(Mt2dError):
    """A file that cannot be used: names the file, the line (when known) and the problem."""

    def __init__(self, path, problem, line=None):
        self.path = str(path)
        self.line = line
        self.problem = problem
        where = f"{self.path}, line {line}" if line is not None else self.path
        super().__init__(f"{where}: {problem}")
