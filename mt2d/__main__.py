import sys

from mt2d.cli import main

sys.exit(main())
